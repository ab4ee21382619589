/*
 * Passes the fuzz input unchanged to checkNestedRecoverySets and returns 0.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/firmware_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fdpt::fuzz::checkNestedRecoverySets(data, size);
  return 0;
}
