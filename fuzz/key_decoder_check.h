#pragma once
#include <cstddef>
#include <cstdint>

namespace fdpt::fuzz {

// The fuzz input: the terminal's erase character, a byte that stands for "the escape wait ran
// out", then the terminal's bytes.
void checkKeyDecoder(const std::uint8_t* data, std::size_t size);

}  // namespace fdpt::fuzz
