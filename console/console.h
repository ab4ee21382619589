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

// The field format of the print statement being written: set by setFieldFormat, given up by
// the next beginPrint (or the end of a run).
struct PrintField {
  bool active = false;
  FieldFormat format{};
};

struct Console {
  Screen screen;
  PrintField printField;
  Keyboard* keyboard = nullptr;
  bool insertMode = false;
  int startMode = videoMode80Columns;  // the text mode set at start-up
  // Counts the scrolls made by showCharacter, so that line entry can keep its cells on its text.
  std::uint64_t scrollCount = 0;
};

}  // namespace fdpt
