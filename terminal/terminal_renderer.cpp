#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/lifecycle.h"
#include "terminal/cp437.h"

namespace fdpt {

namespace {

// Every sequence the renderer writes, and what it does; the held terminal (held_terminal.cpp)
// sets and restores the run's modes with sequences of its own.
//   ESC [ 3 SP q    blinking underline cursor: the normal cursor (DECSCUSR)
//   ESC [ 1 SP q    blinking block cursor: the insert cursor
//   ESC [ ? 25 h    show the cursor
//   ESC [ ? 25 l    hide the cursor
//   ESC [ H ESC [ 2 J   cursor home, then erase the whole screen
//   ESC [ r         the scroll region back to the whole screen
//   ESC D           index: down one row, scrolling the region when on its last row
//   ESC [ row ; column H   cursor to a cell (moveSequence)
//   BEL             the terminal's bell, for a tone of the speaker
constexpr std::string_view underlineCursor = "\x1b[3 q";
constexpr std::string_view blockCursor = "\x1b[1 q";
constexpr std::string_view showCursor = "\x1b[?25h";
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view clearAll = "\x1b[H\x1b[2J";
constexpr std::string_view wholeScrollRegion = "\x1b[r";
constexpr std::string_view index =
    "\x1b"
    "D";
constexpr std::string_view bell = "\a";

std::string moveSequence(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The UTF-8 of each cell code, checked once: a glyph that would reach the terminal as a
// control character (C0, DEL or C1) is shown as "?" instead.
const std::array<std::string, 256>& glyphs() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> result;
    for (int code = 0; code < 256; ++code) {
      std::string glyph(glyphUtf8(static_cast<std::uint8_t>(code)));
      bool safe = !glyph.empty();
      for (std::size_t i = 0; i < glyph.size(); ++i) {
        const auto byte = static_cast<unsigned char>(glyph[i]);
        if (byte < 0x20 || byte == 0x7F) safe = false;
        if (byte == 0xC2 && i + 1 < glyph.size() && static_cast<unsigned char>(glyph[i + 1]) < 0xA0)
          safe = false;
      }
      result[static_cast<std::size_t>(code)] = safe ? glyph : "?";
    }
    return result;
  }();
  return table;
}

}  // namespace

TerminalRenderer::TerminalRenderer(Screen& screen, HeldTerminal& terminal, TerminalKeyboard& keyboard)
    : screen_(screen), terminal_(terminal), keyboard_(keyboard), out_(terminal.outputFd(), &redrawPending) {
  redrawPending = 1;
  flush();
}

TerminalRenderer::~TerminalRenderer() {
  terminal_.waitForForeground();
  try {
    // The last of the screen goes out whole: no continue or resize may break it off now, since
    // no redraw would follow.
    RunSignalsHeldBack heldBack;
    flush();
    updateGiveBackRow();
    if (tooSmall_) showLastRowsInPlaceOfTheNotice();
  } catch (...) {
    // The output is gone; what is left is to give the modes back.
    updateGiveBackRow();
  }
  if (screen_.listener == this) screen_.listener = nullptr;
}

// The run ends while the terminal is too small for its screen: the notice goes, and the last
// rows of the run's text (its *Break* line, or whatever it left) are written in its place,
// cut at the terminal's width, with one row left below them for the shell.
void TerminalRenderer::showLastRowsInPlaceOfTheNotice() {
  const std::optional<TerminalSize> size = terminalSize(terminal_.outputFd());
  const int backRow = giveBackRow;
  const int lastRow = std::min(backRow, textRows + 1) - 1;
  const int room = size ? std::max(size->rows - 1, 0) : 0;
  const int firstRow = std::max(1, lastRow - room + 1);
  const int columns = size ? std::min(size->columns, screen_.lineWidth) : 0;
  out_.append(clearAll);
  int written = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    const std::string text = rowText(screen_, row);
    out_.append(moveSequence(++written, 1));
    for (std::size_t column = 0; column < text.size() && column < static_cast<std::size_t>(columns); ++column)
      out_.append(glyphs()[static_cast<std::uint8_t>(text[column])]);
  }
  out_.flush();
  giveBackRow = written + 1;
  sizeNoticeShown = 0;
}

void TerminalRenderer::flush() {
  terminal_.waitForForeground();
  if (redrawPending) redraw();
  if (!tooSmall_) placeCursor();
  // A stop or a resize while this is written leaves the rest unsent: the redraw sends it all.
  out_.flush();
  updateGiveBackRow();
}

void TerminalRenderer::moveTo(int row, int column) {
  if (row == terminalRow_ && column == terminalColumn_) return;
  out_.append(moveSequence(row, column));
  terminalRow_ = row;
  terminalColumn_ = column;
}

void TerminalRenderer::cellWritten(int row, int column, std::uint8_t code) {
  if (tooSmall_ || row < 1 || row > textRows || column < 1 || column > screen_.lineWidth) return;
  moveTo(row, column);
  out_.append(glyphs()[code]);
  // Only plain ASCII is surely one column wide everywhere; after anything else the next cell
  // is placed explicitly. Past the last column the cursor stays put (autowrap is off).
  if (code >= 0x20 && code < 0x7F && column < screen_.lineWidth) {
    terminalColumn_ = column + 1;
  } else {
    terminalRow_ = 0;
    terminalColumn_ = 0;
  }
}

void TerminalRenderer::textScrolled() {
  if (tooSmall_) return;
  // An index on the last row of the scroll region moves rows 1 to 24 only.
  moveTo(textRows, 1);
  out_.append(index);
}

void TerminalRenderer::screenCleared() {
  if (tooSmall_) return;
  out_.append(clearAll);
  terminalRow_ = 1;
  terminalColumn_ = 1;
}

// The screen is blank at its new width; drawing it whole also decides whether it fits.
void TerminalRenderer::videoModeSet(int, int) { redrawPending = 1; }

void TerminalRenderer::cursorShapeChanged(const CursorShape&) {
  if (!tooSmall_) showCursorState(false);
}

void TerminalRenderer::showCursorState(bool force) {
  const CursorShape& shape = screen_.cursorShape;
  if (!shape.visible) {
    if (force || shownVisible_ != false) out_.append(hideCursor);
    shownVisible_ = false;
    return;
  }
  // The insert cursor is the taller one (from scan line 4 down), the normal one two lines.
  const bool tall = shape.lastScanLine - shape.firstScanLine > 1;
  if (force || shownTall_ != tall) out_.append(tall ? blockCursor : underlineCursor);
  shownTall_ = tall;
  if (force || shownVisible_ != true) out_.append(showCursor);
  shownVisible_ = true;
}

void TerminalRenderer::placeCursor() {
  if (screen_.cursorRow >= 1 && screen_.cursorRow <= textRows)
    moveTo(screen_.cursorRow, screen_.cursorColumn);
}

void TerminalRenderer::redraw() {
  redrawPending = 0;
  out_.discard();  // the model holds all of it
  // The modes and settings again as well: a stop, the shell or a resize may have reset them.
  terminal_.setRunModes();
  out_.append(terminal_.takeOverSequences());
  out_.append(clearAll);
  terminalRow_ = 1;
  terminalColumn_ = 1;
  const std::optional<TerminalSize> size = terminalSize(terminal_.outputFd());
  tooSmall_ = size && !screenFits(*size, screen_.lineWidth);
  sizeNoticeShown = tooSmall_ ? 1 : 0;
  if (tooSmall_) return showSizeNotice(*size);
  for (int row = 1; row <= textRows; ++row) {
    int last = screen_.lineWidth;
    while (last > 0 && cellAt(screen_, row, last) == blankCode) --last;
    for (int column = 1; column <= last; ++column) cellWritten(row, column, cellAt(screen_, row, column));
  }
  showCursorState(true);
}

void TerminalRenderer::showSizeNotice(TerminalSize size) {
  // The run's scroll region may not fit this terminal; the notice needs none.
  out_.append(wholeScrollRegion);
  const std::string notice = sizeNotice(size, screen_.lineWidth);
  int row = 1;
  for (std::size_t start = 0; start <= notice.size() && row <= size.rows; ++row) {
    std::size_t end = notice.find('\n', start);
    if (end == std::string::npos) end = notice.size();
    out_.append(moveSequence(row, 1));
    out_.append(std::string_view(notice).substr(start, end - start));
    start = end + 1;
  }
  out_.append(hideCursor);
  shownVisible_ = false;
  terminalRow_ = 0;
  terminalColumn_ = 0;
}

void TerminalRenderer::updateGiveBackRow() {
  // Below the run's text: the cursor's row when the cursor stands at the start of an empty
  // row, else the row after it.
  int row = screen_.cursorRow;
  if (screen_.cursorColumn != 1 || !rowText(screen_, row).empty()) ++row;
  giveBackRow = row < screenRows ? row : screenRows;
}

void TerminalRenderer::tonePlayed(const Tone& tone) {
  if (tone.ticks <= 0) return;
  if (Clock::now() < toneEnds_) {
    // The previous tone is still sounding. A break stops it, and this one does not start:
    // the caller acts on the break.
    flush();
    keyboard_.waitUntil(toneEnds_);
    if (breakPending()) return;
  }
  out_.append(bell);
  toneEnds_ = Clock::now() + toneLength(tone);
}

void TerminalRenderer::aboutToWaitForKey() { flush(); }

}  // namespace fdpt
