#pragma once
// Everything a run's console holds: the screen, the print statement's state, the keyboard, the
// line-entry mode and the text mode set at start-up.
#include <cstdint>

#include "console/keyboard.h"
#include "console/screen.h"

namespace fdpt {

// A field format as set up by setFieldFormat: width W and whether commas group the digits.
struct FieldFormat {
  int width = 0;
  bool grouping = false;
};

struct ConsoleOutput {
  bool fieldActive = false;  // from setFieldFormat until the next beginPrint
  FieldFormat field{};
};

struct Console {
  Screen screen;
  ConsoleOutput output;
  Keyboard* keyboard = nullptr;
  bool insertMode = false;
  int startMode = 3;  // the text mode set at start-up
  // Counts the scrolls made by showCharacter, so that line entry can keep its cells on its text.
  std::uint64_t scrollCount = 0;
};

}  // namespace fdpt
