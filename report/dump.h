#pragma once
// The raw dump: each table entry copied into DumpedEntries and shown byte by byte.
#include <array>
#include <cstdint>

#include "console/console.h"
#include "report/dialogue.h"

namespace fdpt {

// The bytes the dump read, each stored before it is shown and read again from here by the
// report: [entry][byte]. 17 by 17 as a BASIC array dimensioned (16, 16) is, indices 0 to 16
// each way; a dump fills at most 14 entries of 16 bytes.
struct DumpedEntries {
  std::array<std::array<std::int16_t, 17>, 17> cells{};
};

// Rows 0..lastRow from dumpOffset on, in the current segment; ends at the default selection
// with the pause answered.
void dumpTable(Console& console, SegmentedMemory& memory, std::int16_t dumpOffset, std::int16_t lastRow,
               DumpedEntries& table);

}  // namespace fdpt
