#pragma once
// The raw dump: each table entry copied into the DescriptorTable and shown byte by byte.
#include <array>
#include <cstdint>

#include "console/console.h"
#include "report/dialogue.h"

namespace fdpt {

struct DescriptorTable {
  std::array<std::array<std::int16_t, 17>, 17> cells{};  // [entry][byte]
};

// Rows 0..lastRow from dumpOffset on, in the current segment; ends at the default selection
// with the pause answered.
void dumpTable(Console& console, SegmentedMemory& memory, std::int16_t dumpOffset, std::int16_t lastRow,
               DescriptorTable& table);

}  // namespace fdpt
