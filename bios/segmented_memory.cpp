#include "bios/segmented_memory.h"

#include <stdexcept>

namespace fdpt {

void selectSegment(SegmentedMemory& memory, std::uint16_t segment) { memory.currentSegment = segment; }

void selectDefaultSegment(SegmentedMemory& memory) { memory.currentSegment.reset(); }

std::uint8_t peekByte(SegmentedMemory& memory, std::uint16_t offset) {
  // Reads are only ever made through an explicit segment; the default one holds no machine data.
  if (!memory.currentSegment) throw std::logic_error("peekByte without a selected segment");
  return memory.source.readByte(FarAddress{*memory.currentSegment, offset});
}

}  // namespace fdpt
