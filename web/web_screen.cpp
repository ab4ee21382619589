#include "web/web_screen.h"

#include <emscripten.h>

EM_JS(void, fdptDrawScreen, (const void* cells, int lineWidth, int row, int column, int visible, int tall),
      { Module.drawScreen(HEAPU8.subarray(cells, cells + 25 * 80), lineWidth, row, column, visible, tall); });

EM_JS(void, fdptPlayTone, (int frequency, int ticks), { Module.playTone(frequency, ticks); });

namespace fdpt {

void WebScreen::draw() const {
  const CursorShape& shape = screen_.cursorShape;
  // The insert cursor is the taller one, as the terminal renderer tells them apart.
  const bool tall = shape.lastScanLine - shape.firstScanLine > 1;
  fdptDrawScreen(screen_.cells.data(), screen_.lineWidth, screen_.cursorRow, screen_.cursorColumn,
                 shape.visible ? 1 : 0, tall ? 1 : 0);
}

void WebScreen::tonePlayed(const Tone& tone) { fdptPlayTone(tone.frequency, tone.ticks); }

}  // namespace fdpt
