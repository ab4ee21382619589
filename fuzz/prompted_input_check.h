#pragma once
#include <cstddef>
#include <cstdint>

namespace fdpt::fuzz {

// The fuzz input is one typed line, read as a number answer and as a string answer.
void checkPromptedInput(const std::uint8_t* data, std::size_t size);

}  // namespace fdpt::fuzz
