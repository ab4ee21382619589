/*
 * Lets libFuzzer hand its input to checkKeyDecoder, one run each.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/key_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fdpt::fuzz::checkKeyDecoder(data, size);
  return 0;
}
