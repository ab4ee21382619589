/*
 * Lets libFuzzer hand its input to checkLineEntry, one run each.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/line_entry_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fdpt::fuzz::checkLineEntry(data, size);
  return 0;
}
