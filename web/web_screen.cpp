/*
 * Passes the screen model's cells and cursor, and each tone's frequency and length, to the page's
 * Module functions.
 */
#include "web/web_screen.h"

#include <emscripten.h>

#include <chrono>

// The subarray is a view of the program's memory, not a copy: it shows later writes too.
EM_JS(void, fdptDrawScreen,
      (const void* cells, int size, int lineWidth, int row, int column, int visible, int tall),
      { Module.drawScreen(HEAPU8.subarray(cells, cells + size), lineWidth, row, column, visible, tall); });

EM_JS(void, fdptPlayTone, (int frequency, double seconds), { Module.playTone(frequency, seconds); });

namespace fdpt {

void WebScreen::draw() const {
  const CursorShape& shape = screen_.cursorShape;
  // The insert cursor is the taller one, as the terminal renderer tells them apart.
  const bool tall = shape.lastScanLine - shape.firstScanLine > 1;
  fdptDrawScreen(screen_.cells.data(), static_cast<int>(sizeof screen_.cells), screen_.lineWidth,
                 screen_.cursorRow, screen_.cursorColumn, shape.visible ? 1 : 0, tall ? 1 : 0);
}

void WebScreen::tonePlayed(const Tone& tone) {
  // Seconds as a double keep the fraction: 250 ms becomes 0.25.
  fdptPlayTone(tone.frequency, std::chrono::duration<double>(toneLength(tone)).count());
}

}  // namespace fdpt
