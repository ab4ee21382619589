/*
 * Hands each fuzz input to checkDiskImage, whose CheckFailed is left uncaught.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/disk_image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fdpt::fuzz::checkDiskImage(data, size);
  return 0;
}
