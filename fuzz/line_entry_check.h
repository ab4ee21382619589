#pragma once
#include <cstddef>
#include <cstdint>

namespace fdpt::fuzz {

// The fuzz input: a byte choosing the width, two placing the cursor, then keys as pairs of
// character code and scan code, typed into one readLine.
void checkLineEntry(const std::uint8_t* data, std::size_t size);

}  // namespace fdpt::fuzz
