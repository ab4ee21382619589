#pragma once
#include <cstddef>
#include <cstdint>

namespace fdpt::fuzz {

// The fuzz input: the image's size (5 bytes, low first), then its first 512 bytes and its last
// 512 bytes (fewer when the size is smaller; missing bytes are 0).
void checkDiskImage(const std::uint8_t* data, std::size_t size);

}  // namespace fdpt::fuzz
