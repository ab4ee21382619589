#include "console/screen.h"

#include <algorithm>

namespace fdpt {

namespace {

// Fills the full stored width of 80 cells, even in a 40-column mode.
void blankRow(Screen& screen, int row) { screen.cells[static_cast<std::size_t>(row - 1)].fill(blankCode); }

void blankAll(Screen& screen) {
  for (int row = 1; row <= screenRows; ++row) blankRow(screen, row);
}

}  // namespace

// The array's own initialiser leaves zeros, while a blank cell is 20h, so the rows are filled
// here.
Screen::Screen() { blankAll(*this); }

int lineWidthOfMode(int mode) { return mode == 0 || mode == videoMode40Columns ? 40 : 80; }

CursorShape normalCursorShape(int mode, bool visible) {
  return mode == videoModeMonochrome ? CursorShape{11, 12, visible} : CursorShape{6, 7, visible};
}

int readVideoMode(const Screen& screen) { return screen.videoMode; }

// Only videoModeSet is reported: a listener must take it to mean a blank screen and the cursor at
// 1,1 as well. The cursor shape stays as it was.
void setVideoMode(Screen& screen, int mode) {
  screen.videoMode = mode;
  screen.lineWidth = lineWidthOfMode(mode);
  blankAll(screen);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
  if (screen.listener) screen.listener->videoModeSet(mode, screen.lineWidth);
}

void putCell(Screen& screen, int row, int column, std::uint8_t code) {
  screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = code;
  if (screen.listener) screen.listener->cellWritten(row, column, code);
}

void scrollText(Screen& screen) {
  // The rows lie one after another, so the 23 of them move in one copy.
  std::copy(screen.cells.begin() + 1, screen.cells.begin() + textRows, screen.cells.begin());
  blankRow(screen, textRows);
  if (screen.listener) screen.listener->textScrolled();
}

void clearScreen(Screen& screen) {
  blankAll(screen);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
  if (screen.listener) screen.listener->screenCleared();
}

void setCursorShape(Screen& screen, int firstScanLine, int lastScanLine, bool visible) {
  screen.cursorShape = CursorShape{firstScanLine, lastScanLine, visible};
  if (screen.listener) screen.listener->cursorShapeChanged(screen.cursorShape);
}

void playTone(Screen& screen, int frequency, int ticks) {
  // An input that goes on and on past a full line is refused key by key, each with tones: the
  // record drops its older half when full, so that such a run does not grow without end.
  if (screen.tones.size() >= toneRecordLength)
    screen.tones.erase(screen.tones.begin(), screen.tones.begin() + toneRecordLength / 2);
  screen.tones.push_back(Tone{frequency, ticks});
  if (screen.listener) screen.listener->tonePlayed(screen.tones.back());
}

void beep(Screen& screen) { playTone(screen, 800, 4); }

std::chrono::nanoseconds toneLength(const Tone& tone) {
  return std::chrono::nanoseconds(static_cast<long long>(tone.ticks) * 10'000'000'000LL / 182);
}

std::uint8_t cellAt(const Screen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string rowCells(const Screen& screen, int row) {
  const auto& cells = screen.cells[static_cast<std::size_t>(row - 1)];
  return std::string(cells.begin(), cells.begin() + screen.lineWidth);
}

std::string rowText(const Screen& screen, int row) {
  std::string text = rowCells(screen, row);
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(static_cast<char>(blankCode)) + 1);
  return text;
}

}  // namespace fdpt
