#include "console/line_entry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/output.h"
#include "console/lifecycle.h"

namespace fdpt {

namespace {

// The line being typed and the cells that tie it to the screen.
struct EntryLine {
  std::string text;  // its size is the line's length
  std::size_t cursorIndex = 0;
  CellPosition startCell{};
  CellPosition endCell{};
  CellPosition savedCell{};  // the cursor's cell while a redraw runs past it
};

namespace code {
using namespace characterCode;
constexpr std::uint8_t enter = carriageReturn;
constexpr std::uint8_t blank = blankCode;
}  // namespace code

// Extended keys (character code 0) by scan code, and the code each one stands for.
struct ExtendedKey {
  std::uint8_t scan;
  std::uint8_t code;
};
constexpr std::array<ExtendedKey, 14> extendedKeys{{
    {0x4B, 0x1D},  // Left
    {0x4D, 0x1C},  // Right
    {0x1C, 0x0A},  // Enter's scan code without a character: Ctrl+Enter
    {0x74, 0x06},  // Ctrl+Right
    {0x73, 0x02},  // Ctrl+Left
    {0x76, 0x01},  // Ctrl+PgDn
    {0x52, 0x12},  // Ins
    {0x53, 0x7F},  // Del
    {0x4F, 0x0E},  // End
    {0x75, 0x05},  // Ctrl+End
    {0x47, 0x0B},  // Home
    {0x77, 0x0C},  // Ctrl+Home
    {0x48, 0x1E},  // Up
    {0x50, 0x1F},  // Down
}};

enum class Action {
  eraseToEnd,
  cursorToEnd,
  eraseLine,
  cursorRight,
  cursorLeft,
  endOfLine,
  breakLine,
  toggleInsert,
  backspace,
  deleteAtCursor,
  refuse,
};

struct KeyEntry {
  std::uint8_t code;
  Action action;
};
// Searched in this order; the first `insertEndingEntries` switch insert mode off before acting.
constexpr std::size_t insertEndingEntries = 7;
constexpr std::array<KeyEntry, 17> keyTable{{
    {0x05, Action::eraseToEnd},
    {0x0E, Action::cursorToEnd},
    {0x1B, Action::eraseLine},
    {0x1C, Action::cursorRight},
    {0x1D, Action::cursorLeft},
    {0x0D, Action::endOfLine},
    {0x03, Action::breakLine},
    {0x12, Action::toggleInsert},
    {0x08, Action::backspace},
    {0x7F, Action::deleteAtCursor},
    {0x06, Action::refuse},
    {0x02, Action::refuse},
    {0x1E, Action::refuse},
    {0x1F, Action::refuse},
    {0x0B, Action::refuse},
    {0x0C, Action::refuse},
    {0x0A, Action::refuse},
}};

CellPosition cursorCell(const Screen& screen) { return {screen.cursorRow, screen.cursorColumn}; }

CellPosition cellBefore(CellPosition cell, int lineWidth) {
  if (cell.column > 1) return {cell.row, cell.column - 1};
  if (cell.row > 1) return {cell.row - 1, lineWidth};
  return cell;
}

void showCursor(Console& console, bool visible) {
  const CursorShape normal = normalCursorShape(console.startMode, visible);
  // Insert mode shows a taller cursor, from scan line 4 down to the normal one's last line.
  const int firstScanLine = visible && console.insertMode ? 4 : normal.firstScanLine;
  setCursorShape(console.screen, firstScanLine, normal.lastScanLine, visible);
}

// The renderers learn the typed line's extent before the line is returned or abandoned.
void announceEnd(Console& console, const EntryLine& line) {
  if (console.screen.listener) console.screen.listener->lineEntryEnded(line.startCell, line.endCell);
}

[[noreturn]] void abandonLine(Console& console, const EntryLine& line) {
  announceEnd(console, line);
  breakEnd(console);
}

// A tone acts on a pending break first; taking it here lets the line be announced as abandoned.
void takePendingBreakBeforeTone(Console& console, const EntryLine& line) {
  if (!breakPending) return;
  breakPending = 0;
  abandonLine(console, line);
}

void refuse(Console& console, const EntryLine& line) {
  takePendingBreakBeforeTone(console, line);
  soundTone(console, 1000, 1);
  takePendingBreakBeforeTone(console, line);
  soundTone(console, 500, 1);
}

// showCharacter, keeping the line's remembered cells on their text when it scrolls. Once the
// start has reached row 1 its text is gone from the screen and the cells stay where they are.
void show(Console& console, EntryLine& line, std::uint8_t c) {
  if (c == code::bell) takePendingBreakBeforeTone(console, line);
  const std::uint64_t scrollsBefore = console.scrollCount;
  showCharacter(console, c);
  for (std::uint64_t n = console.scrollCount - scrollsBefore; n > 0; --n) {
    if (line.startCell.row < 2) break;
    --line.startCell.row;
    --line.savedCell.row;
  }
}

void showFrom(Console& console, EntryLine& line, std::size_t index) {
  for (std::size_t i = index; i < line.text.size(); ++i)
    show(console, line, static_cast<std::uint8_t>(line.text[i]));
}

void showBlanks(Console& console, EntryLine& line, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) show(console, line, code::blank);
}

void moveTo(Console& console, CellPosition cell) { setCursor(console.screen, cell.row, cell.column); }

void deleteAtCursor(Console& console, EntryLine& line) {
  line.text.erase(line.cursorIndex, 1);
  line.savedCell = cursorCell(console.screen);
  showFrom(console, line, line.cursorIndex);
  show(console, line, code::blank);
  moveTo(console, line.savedCell);
  line.endCell = cellBefore(line.endCell, console.screen.lineWidth);
}

void putIntoLine(Console& console, EntryLine& line, std::uint8_t c) {
  const std::size_t length = line.text.size();
  if (!console.insertMode || line.cursorIndex == length) {
    if (line.cursorIndex == static_cast<std::size_t>(maxLineLength)) return refuse(console, line);
    if (line.cursorIndex < length)
      line.text[line.cursorIndex] = static_cast<char>(c);
    else
      line.text.push_back(static_cast<char>(c));
    ++line.cursorIndex;
    show(console, line, c);
    if (line.cursorIndex > length) line.endCell = cursorCell(console.screen);
    return;
  }
  if (length == static_cast<std::size_t>(maxLineLength)) return refuse(console, line);
  line.text.insert(line.cursorIndex, 1, static_cast<char>(c));
  line.savedCell = cursorCell(console.screen);
  showFrom(console, line, line.cursorIndex);
  line.endCell = cursorCell(console.screen);
  moveTo(console, line.savedCell);
  ++line.cursorIndex;
  show(console, line, c);
}

void tab(Console& console, EntryLine& line) {
  const auto blanks = static_cast<std::size_t>(8 - console.screen.cursorColumn % 8);
  if (line.text.size() + blanks >= static_cast<std::size_t>(maxLineLength)) return refuse(console, line);
  for (std::size_t i = 0; i < blanks; ++i) putIntoLine(console, line, code::blank);
}

std::optional<std::uint8_t> translateExtended(std::uint8_t scan) {
  for (const ExtendedKey& key : extendedKeys)
    if (key.scan == scan) return key.code;
  return std::nullopt;
}

// The next key's code; nullopt for an extended key without a meaning here.
//
// When the input has ended no key will ever come, and waiting would hang a run fed from a pipe.
// A line that holds characters is then ended as Enter ends it, and an empty one is taken as the
// break key, so that the run ends with "*Break*".
std::optional<std::uint8_t> nextKeyCode(Console& console, const EntryLine& line) {
  for (;;) {
    if (breakPending) {
      breakPending = 0;
      return code::breakKey;
    }
    Keyboard* keyboard = console.keyboard;
    if (keyboard && keyboard->keyAvailable()) {
      const Key key = keyboard->readKey();
      if (key.character != 0) return key.character;
      return translateExtended(key.scan);
    }
    if (!keyboard || keyboard->inputEnded()) return line.text.empty() ? code::breakKey : code::enter;
    if (console.screen.listener) console.screen.listener->aboutToWaitForKey();
    keyboard->waitForKey();
  }
}

const KeyEntry* findKeyEntry(std::uint8_t c) {
  for (const KeyEntry& entry : keyTable)
    if (entry.code == c) return &entry;
  return nullptr;
}

// Performs one key's action; true when the line is complete.
bool perform(Console& console, EntryLine& line, Action action) {
  switch (action) {
    case Action::eraseToEnd:
      line.savedCell = cursorCell(console.screen);
      showBlanks(console, line, line.text.size() - line.cursorIndex);
      moveTo(console, line.savedCell);
      line.endCell = line.savedCell;
      line.text.resize(line.cursorIndex);
      return false;
    case Action::cursorToEnd:
      moveTo(console, line.endCell);
      line.cursorIndex = line.text.size();
      return false;
    case Action::eraseLine:
      moveTo(console, line.startCell);
      showBlanks(console, line, line.text.size());
      moveTo(console, line.startCell);
      line.text.clear();
      line.cursorIndex = 0;
      line.endCell = line.startCell;
      return false;
    case Action::cursorRight:
      if (line.cursorIndex < line.text.size()) {
        ++line.cursorIndex;
        show(console, line, code::cursorRight);
      }
      return false;
    case Action::cursorLeft:
      if (line.cursorIndex > 0) {
        --line.cursorIndex;
        show(console, line, code::cursorLeft);
      }
      return false;
    case Action::endOfLine:
      announceEnd(console, line);
      return true;
    case Action::breakLine:
      abandonLine(console, line);
    case Action::toggleInsert:
      console.insertMode = !console.insertMode;
      return false;
    case Action::backspace:
      if (line.cursorIndex > 0) {
        --line.cursorIndex;
        show(console, line, code::cursorLeft);
        deleteAtCursor(console, line);
      }
      return false;
    case Action::deleteAtCursor:
      if (line.cursorIndex < line.text.size()) deleteAtCursor(console, line);
      return false;
    case Action::refuse:
      refuse(console, line);
      return false;
  }
  return false;
}

}  // namespace

std::string readLine(Console& console) {
  EntryLine line;
  line.startCell = line.endCell = line.savedCell = cursorCell(console.screen);
  if (console.screen.listener) console.screen.listener->lineEntryStarted();
  for (;;) {
    showCursor(console, true);
    const std::optional<std::uint8_t> c = nextKeyCode(console, line);
    showCursor(console, false);
    if (!c) {
      refuse(console, line);
      continue;
    }
    const KeyEntry* entry = findKeyEntry(*c);
    if (!entry) {
      if (*c == code::tab)
        tab(console, line);
      else
        putIntoLine(console, line, *c);
      continue;
    }
    if (static_cast<std::size_t>(entry - keyTable.data()) < insertEndingEntries) console.insertMode = false;
    if (perform(console, line, entry->action)) return line.text;
  }
}

}  // namespace fdpt
