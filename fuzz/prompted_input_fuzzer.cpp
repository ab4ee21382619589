/*
 * Lets libFuzzer hand its input to checkPromptedInput, one run each.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/prompted_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fdpt::fuzz::checkPromptedInput(data, size);
  return 0;
}
