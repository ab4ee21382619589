#pragma once
// The text screen as one model: 25 rows of lineWidth cells, one cursor with its shape, the video
// mode and a record of the tones asked for. Both renderers (terminal and stream) follow it
// through a ScreenListener; tests assert on it directly.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fdpt {

constexpr int screenRows = 25;
constexpr int textRows = 24;  // row 25 is never written
constexpr int maxLineWidth = 80;
constexpr std::uint8_t blankCode = 0x20;

struct CellPosition {
  int row = 1;     // 1..25
  int column = 1;  // 1..lineWidth
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

struct CursorShape {
  int firstScanLine = 6;
  int lastScanLine = 7;
  bool visible = false;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

struct Tone {
  int frequency = 0;  // hertz
  int ticks = 0;      // of the 18.2 Hz system clock
  friend bool operator==(const Tone&, const Tone&) = default;
};

// How long a tone sounds: one tick of the PC's clock is 1/18.2 s.
std::chrono::nanoseconds toneLength(const Tone& tone);

// What a renderer is told. Screen-level events come from the operations below; the console-level
// ones (nextRow, lineEntry*) let a character stream write rows and typed lines as text.
class ScreenListener {
 public:
  virtual ~ScreenListener() = default;
  virtual void cellWritten(int /*row*/, int /*column*/, std::uint8_t /*code*/) {}
  // Cells `column` on of one row, written left to right as the cursor went along them; told
  // as single cells unless a renderer takes them whole.
  virtual void cellsWritten(int row, int column, std::string_view codes) {
    for (const char code : codes) cellWritten(row, column++, static_cast<std::uint8_t>(code));
  }
  virtual void cursorMoved(int /*row*/, int /*column*/) {}
  virtual void textScrolled() {}
  virtual void screenCleared() {}
  virtual void cursorShapeChanged(const CursorShape&) {}
  virtual void videoModeSet(int /*mode*/, int /*lineWidth*/) {}
  virtual void tonePlayed(const Tone&) {}
  // The cursor went to column 1 of the next row (a line end, or the wrap after the last column).
  virtual void nextRow() {}
  // A typed line starts at the cursor; it ends (Enter or break) spanning start..end (exclusive).
  virtual void lineEntryStarted() {}
  virtual void lineEntryEnded(CellPosition /*start*/, CellPosition /*end*/) {}
  // All pending output must reach its reader: a key wait follows.
  virtual void aboutToWaitForKey() {}
};

// The PC's text video modes a run starts in: 40 columns, 80 columns (both colour), and the
// monochrome adapter's 80 columns, whose cursor sits lower in its taller cell. Mode 0 is the
// 40-column mode with the colour burst off.
constexpr int videoMode40Columns = 1;
constexpr int videoMode80Columns = 3;
constexpr int videoModeMonochrome = 7;
// The text mode of a line width of 40 or 80 columns.
constexpr int videoModeForWidth(int width) { return width == 40 ? videoMode40Columns : videoMode80Columns; }

// How many tones the screen's record holds before it drops the older half.
constexpr std::size_t toneRecordLength = 4096;

struct Screen {
  int videoMode = videoMode80Columns;
  int lineWidth = 80;
  std::array<std::array<std::uint8_t, maxLineWidth>, screenRows> cells{};  // [row-1][column-1]
  int cursorRow = 1;
  int cursorColumn = 1;
  CursorShape cursorShape{};
  std::vector<Tone> tones;  // the tones asked for, in order; once full, only the recent ones
  ScreenListener* listener = nullptr;

  Screen();
};

int lineWidthOfMode(int mode);  // 40 for modes 0 and 1, else 80
// The display's normal cursor in a text mode: scan lines 11 to 12 on the monochrome display
// (mode 7), 6 to 7 on a colour one.
CursorShape normalCursorShape(int mode, bool visible);

int readVideoMode(const Screen& screen);
void setVideoMode(Screen& screen, int mode);  // blanks the screen, fixes lineWidth
void putCell(Screen& screen, int row, int column, std::uint8_t code);
// The codes into the cells of row `row` from `column` on, which the caller keeps within the row.
// Inline, as setCursor: the console's text takes both for every run it writes.
inline void putCells(Screen& screen, int row, int column, std::string_view codes) {
  std::memcpy(&screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)],
              codes.data(), codes.size());
  if (screen.listener) screen.listener->cellsWritten(row, column, codes);
}
inline void setCursor(Screen& screen, int row, int column) {
  screen.cursorRow = row;
  screen.cursorColumn = column;
  if (screen.listener) screen.listener->cursorMoved(row, column);
}
void scrollText(Screen& screen);   // rows 2..24 up one, row 24 blank, row 25 untouched
void clearScreen(Screen& screen);  // all 25 rows blank, cursor at 1,1
void setCursorShape(Screen& screen, int firstScanLine, int lastScanLine, bool visible);
void playTone(Screen& screen, int frequency, int ticks);
void beep(Screen& screen);  // 800 Hz for 4 ticks

std::uint8_t cellAt(const Screen& screen, int row, int column);
// Row `row` as bytes, lineWidth long (blanks included); rowText trims trailing blanks.
std::string rowCells(const Screen& screen, int row);
std::string rowText(const Screen& screen, int row);

}  // namespace fdpt
