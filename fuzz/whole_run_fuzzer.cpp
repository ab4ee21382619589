/*
 * Lets libFuzzer hand its input to checkWholeRun, one run each.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/whole_run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fdpt::fuzz::checkWholeRun(data, size);
  return 0;
}
