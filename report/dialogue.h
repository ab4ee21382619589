#pragma once
// The dialogue, from its first line to its last: the questions, the table's location through the
// interrupt vector, the address arithmetic, then the dump and the per-entry report.
#include <cstdint>

#include "bios/memory.h"
#include "bios/segmented_memory.h"
#include "console/console.h"
#include "runtime/single.h"

namespace fdpt {

// Selects the segment of a number's value (toWord: may raise "Overflow").
void selectSegment(SegmentedMemory& memory, Single segment);

// A prompted string whose answer nobody reads.
void pauseForEnter(Console& console);

// Everything between start-up and the normal end.
void runDialogue(Console& console, MemorySource& memory);

}  // namespace fdpt
