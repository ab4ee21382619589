#pragma once
// The dialogue, from its first line to its last: the questions, the table's location through the
// interrupt vector, the address arithmetic, then the dump and the per-entry report.
#include <cstdint>
#include <optional>

#include "bios/memory.h"
#include "console/console.h"
#include "runtime/single.h"

namespace fdpt {

// Which segment memory reads use: the default selection (the program's own data, under which
// no read is ever made) or an explicit segment.
struct SegmentedMemory {
  MemorySource& source;
  std::optional<std::uint16_t> currentSegment{};
};

void selectSegment(SegmentedMemory& memory, Single segment);  // toWord: may raise "Overflow"
void selectDefaultSegment(SegmentedMemory& memory);
std::uint8_t peekByte(SegmentedMemory& memory, std::uint16_t offset);

// A prompted string whose answer nobody reads.
void pauseForEnter(Console& console);

// Everything between start-up and the normal end.
void runDialogue(Console& console, MemorySource& memory);

}  // namespace fdpt
