#pragma once
// Every drive and every drive type of one memory at once: what the listing reads, before it is
// written as text or JSON.
#include <optional>
#include <string>
#include <vector>

#include "bios/drive_entry.h"
#include "bios/drive_table.h"
#include "bios/memory.h"
#include "bios/source_kind.h"
#include "listing/fit.h"

namespace fdpt {

struct ListingSource {
  SourceKind kind = SourceKind::builtInAt;
  std::vector<std::string> files;  // as given: none, the image, or the ROM and its odd chip
};

struct ListedDrive {
  int drive = 0;   // 0 or 1
  int vector = 0;  // 41h or 46h
  FarAddress pointer;
  DriveEntryBytes bytes{};
  std::optional<int> type;  // when the pointer designates an entry of the table
};

struct ListedTable {
  TableLocation location;
  std::vector<DriveEntryBytes> entries;  // from type 1 (AT) or 0 (XT)
};

struct Listing {
  ListingSource source;
  EntryLayout layout = EntryLayout::at;
  std::vector<ListedDrive> drives;
  std::optional<ListedTable> table;
  std::optional<ListedFit> fit;  // when a disk was given to fit
};

struct DriveVector {
  int drive;
  int vector;
};
constexpr DriveVector driveVectors[] = {{0, 0x41}, {1, 0x46}};

// Walks the table at `table` (when there is one) and, when `withDrives` (a ROM dump has no
// vector table), reads the drives' vectors and the entries they point at.
Listing gatherListing(MemorySource& memory, ListingSource source, EntryLayout layout, bool withDrives,
                      std::optional<TableLocation> table);

}  // namespace fdpt
