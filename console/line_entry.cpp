#include "console/line_entry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/lifecycle.h"
#include "console/output.h"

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
constexpr std::uint8_t enter = keys::enter.character;
constexpr std::uint8_t breakKey = keys::ctrlC.character;
constexpr std::uint8_t blank = blankCode;
}  // namespace code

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
  tab,
  putCharacter,
};

enum class InsertMode { ends, stays };

// Every key line entry gives a meaning of its own: the character code of the plain keys that
// give it, the extended key (character code 0) that gives the same code, what it does, and
// whether insert mode ends before it acts. Any other code is a character put into the line,
// and any other extended key is refused.
struct KeyEntry {
  std::uint8_t code;
  std::optional<std::uint8_t> extendedScan;
  Action action;
  InsertMode insertMode;
};
constexpr std::array<KeyEntry, 19> keyTable{{
    {controlCode('E'), scan::ctrlEnd, Action::eraseToEnd, InsertMode::ends},
    {controlCode('N'), scan::end, Action::cursorToEnd, InsertMode::ends},
    {keys::esc.character, std::nullopt, Action::eraseLine, InsertMode::ends},  // also Ctrl+[
    {controlCode('\\'), scan::right, Action::cursorRight, InsertMode::ends},
    {controlCode(']'), scan::left, Action::cursorLeft, InsertMode::ends},
    {keys::enter.character, std::nullopt, Action::endOfLine, InsertMode::ends},  // also Ctrl+M
    {keys::ctrlC.character, std::nullopt, Action::breakLine, InsertMode::ends},
    {controlCode('R'), scan::ins, Action::toggleInsert, InsertMode::stays},
    {keys::backspace.character, std::nullopt, Action::backspace, InsertMode::stays},  // also Ctrl+H
    {keys::ctrlBackspace.character, scan::del, Action::deleteAtCursor, InsertMode::stays},
    {controlCode('F'), scan::ctrlRight, Action::refuse, InsertMode::stays},
    {controlCode('B'), scan::ctrlLeft, Action::refuse, InsertMode::stays},
    {controlCode('^'), scan::up, Action::refuse, InsertMode::stays},    // Ctrl+6 on the PC
    {controlCode('_'), scan::down, Action::refuse, InsertMode::stays},  // Ctrl+Minus on the PC
    {controlCode('K'), scan::home, Action::refuse, InsertMode::stays},
    {controlCode('L'), scan::ctrlHome, Action::refuse, InsertMode::stays},
    {keys::ctrlJ.character, scan::enter, Action::refuse, InsertMode::stays},  // Ctrl+Enter
    {keys::tab.character, std::nullopt, Action::tab, InsertMode::stays},      // also Ctrl+I
    // Ctrl+PgDn stands for Ctrl+A, which is a character like any other.
    {controlCode('A'), scan::ctrlPageDown, Action::putCharacter, InsertMode::stays},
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
  if (takeBreak()) abandonLine(console, line);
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

const KeyEntry* findKeyEntry(std::uint8_t c) {
  for (const KeyEntry& entry : keyTable)
    if (entry.code == c) return &entry;
  return nullptr;
}

// A key as line entry takes it: its code, and its row of keyTable (null for a character that is
// put into the line).
struct EntryKey {
  std::uint8_t code;
  const KeyEntry* entry;
};

EntryKey entryKeyOf(std::uint8_t c) { return EntryKey{c, findKeyEntry(c)}; }

// An extended key's row, found by its scan code alone: the one lookup it needs.
std::optional<EntryKey> extendedKeyOf(std::uint8_t scanCode) {
  for (const KeyEntry& entry : keyTable)
    if (entry.extendedScan == scanCode) return EntryKey{entry.code, &entry};
  return std::nullopt;
}

// The next key; nullopt for an extended key without a meaning here.
//
// When the input has ended no key will ever come, and waiting would hang a run fed from a pipe.
// A line that holds characters is then ended as Enter ends it, and an empty one is taken as the
// break key, so that the run ends with "*Break*".
std::optional<EntryKey> nextKeyCode(Console& console, const EntryLine& line) {
  for (;;) {
    if (takeBreak()) return entryKeyOf(code::breakKey);
    Keyboard* keyboard = console.keyboard;
    if (keyboard && keyboard->keyAvailable()) {
      const Key key = keyboard->readKey();
      if (key.character != 0) return entryKeyOf(key.character);
      return extendedKeyOf(key.scan);
    }
    if (!keyboard || keyboard->inputEnded())
      return entryKeyOf(line.text.empty() ? code::breakKey : code::enter);
    if (console.screen.listener) console.screen.listener->aboutToWaitForKey();
    keyboard->waitForKey();
  }
}

// Performs one key's action; true when the line is complete.
bool perform(Console& console, EntryLine& line, Action action, std::uint8_t c) {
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
    case Action::tab:
      tab(console, line);
      return false;
    case Action::putCharacter:
      putIntoLine(console, line, c);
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
    const std::optional<EntryKey> key = nextKeyCode(console, line);
    showCursor(console, false);
    if (!key) {
      refuse(console, line);
      continue;
    }
    if (!key->entry) {
      putIntoLine(console, line, key->code);
      continue;
    }
    if (key->entry->insertMode == InsertMode::ends) console.insertMode = false;
    if (perform(console, line, key->entry->action, key->code)) return line.text;
  }
}

}  // namespace fdpt
