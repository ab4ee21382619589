#pragma once
// Memory read through one selected segment at a time, as the dialogue reads it: the default
// selection (the program's own data, under which no read is ever made) or an explicit segment.
#include <cstdint>
#include <optional>

#include "bios/memory.h"

namespace fdpt {

struct SegmentedMemory {
  MemorySource& source;
  std::optional<std::uint16_t> currentSegment{};
};

void selectSegment(SegmentedMemory& memory, std::uint16_t segment);
void selectDefaultSegment(SegmentedMemory& memory);
// Throws std::logic_error under the default selection.
std::uint8_t peekByte(SegmentedMemory& memory, std::uint16_t offset);

}  // namespace fdpt
