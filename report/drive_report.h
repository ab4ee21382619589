#pragma once
// The per-entry report in words: an eight-line block per entry, a pause and an empty line.
#include <cstdint>

#include "bios/drive_entry.h"
#include "console/console.h"
#include "report/dialogue.h"
#include "report/dump.h"
#include "runtime/single.h"

namespace fdpt {

struct DriveDescriptor {
  Single cylinders, heads, reducedWriteCurrentCylinder, writePrecompensationCylinder;
  Single ecc, controlByte, standardTimeOut, formatTimeOut, checkDriveTimeOut;
  Single landingZone, sectorsPerTrack;
};

DriveDescriptor descriptorOfRow(const DumpedEntries& table, int row);
// The bytes a drive of this type formats to, in the layout's own order of products.
Single capacityOf(EntryLayout layout, const DriveDescriptor& drive);

void reportDrives(Console& console, EntryLayout layout, std::int16_t lastRow, const DumpedEntries& table);

}  // namespace fdpt
