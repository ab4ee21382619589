#pragma once
#include <cstddef>
#include <cstdint>

namespace fdpt::fuzz {

// The fuzz input: a byte of choices (width, which memory), a length and that many bytes of
// memory, then the typed keys; one whole run of the report in stream mode.
void checkWholeRun(const std::uint8_t* data, std::size_t size);

// Keys beyond this many are dropped, so that no input makes a long run.
constexpr std::size_t wholeRunMaxKeys = 1000;

}  // namespace fdpt::fuzz
