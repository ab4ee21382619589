/*
 * Types fuzzed keys into one readLine and compares the outcome with a separate model of the line
 * editor. checkLineEntry runs readLine inside runProgram on a console whose keyboard and screen
 * listener are its own. The keyboard feeds every key to LineModel just before the editor gets it,
 * and both helpers keep a problem as text until the run is over. After the run, the returned line,
 * the way it ended and the count of refusal tones must all agree with the model.
 */
#include "fuzz/line_entry_check.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/lifecycle.h"
#include "console/line_entry.h"
#include "console/screen.h"
#include "fuzz/fuzz_check.h"

namespace fdpt::fuzz {

namespace {

std::string cellName(int row, int column) { return std::to_string(row) + "," + std::to_string(column); }

// Notes the first screen event outside the text rows; the check reads it after the run, so
// nothing is thrown through the screen code.
class BoundsListener final : public ScreenListener {
 public:
  explicit BoundsListener(const Screen& screen) : screen_(screen) {}
  std::string problem;

  void cellWritten(int row, int column, std::uint8_t) override { note("cell written", row, column); }
  void cursorMoved(int row, int column) override { note("cursor moved", row, column); }

 private:
  void note(const char* what, int row, int column) {
    if (!problem.empty()) return;
    // Rows and columns count from 1, and the width is taken from the screen at each event.
    if (row < 1 || row > textRows || column < 1 || column > screen_.lineWidth)
      problem = std::string(what) + " at " + cellName(row, column);
  }
  const Screen& screen_;
};

// The typed line as the key tables define it, kept in step with the keys read, so that the
// returned text can be checked. Only the screen cursor's column (for the tab) comes from the
// screen.
struct LineModel {
  std::string text;
  // Runs from 0 to text.size(); at text.size() the next character is appended, below it a
  // character is overwritten or pushed right.
  std::size_t cursorIndex = 0;
  bool insertMode = false;
  int refusals = 0;
  bool ended = false;   // Enter, or the input ended with characters in the line
  bool broken = false;  // the break key, or the input ended on an empty line

  void refuse() { ++refusals; }

  // Insert mode at the end of the text is plain appending, so it shares the first branch. A full
  // line can still be overwritten, since only the cursor's index is tested there, but inserting
  // into one is refused.
  void put(std::uint8_t c) {
    if (!insertMode || cursorIndex == text.size()) {
      if (cursorIndex == static_cast<std::size_t>(maxLineLength)) return refuse();
      if (cursorIndex < text.size())
        text[cursorIndex] = static_cast<char>(c);
      else
        text.push_back(static_cast<char>(c));
      ++cursorIndex;
      return;
    }
    if (text.size() == static_cast<std::size_t>(maxLineLength)) return refuse();
    text.insert(cursorIndex, 1, static_cast<char>(c));
    ++cursorIndex;
  }

  // Turns a key without a character into the control code that key() switches on, so the left
  // arrow and a typed 0x1D take the same path. No code means the key is refused.
  static std::optional<std::uint8_t> extendedCode(std::uint8_t scanCode) {
    switch (scanCode) {
      case scan::left:
        return 0x1D;
      case scan::right:
        return 0x1C;
      case scan::enter:
        return 0x0A;
      case scan::ctrlRight:
        return 0x06;
      case scan::ctrlLeft:
        return 0x02;
      case scan::ctrlPageDown:
        return 0x01;
      case scan::ins:
        return 0x12;
      case scan::del:
        return 0x7F;
      case scan::end:
        return 0x0E;
      case scan::ctrlEnd:
        return 0x05;
      case scan::home:
        return 0x0B;
      case scan::ctrlHome:
        return 0x0C;
      case scan::up:
        return 0x1E;
      case scan::down:
        return 0x1F;
      default:
        return std::nullopt;
    }
  }

  void key(Key k, int cursorColumn) {
    // The scan code counts only when the character is 0. A key with no code is refused here,
    // before insert mode can change.
    const std::optional<std::uint8_t> code = k.character != 0 ? k.character : extendedCode(k.scan);
    if (!code) return refuse();
    // These codes end insert mode whatever else they do, even when the cursor cannot move. Refused
    // and deleting keys leave it as it was.
    switch (*code) {
      case 0x05:
      case 0x0E:
      case 0x1B:
      case 0x1C:
      case 0x1D:
      case 0x0D:
      case 0x03:
        insertMode = false;
        break;
      default:
        break;
    }
    switch (*code) {
      case 0x05:
        text.resize(cursorIndex);
        return;
      case 0x0E:
        cursorIndex = text.size();
        return;
      case 0x1B:
        text.clear();
        cursorIndex = 0;
        return;
      case 0x1C:
        if (cursorIndex < text.size()) ++cursorIndex;
        return;
      case 0x1D:
        if (cursorIndex > 0) --cursorIndex;
        return;
      case 0x0D:
        ended = true;
        return;
      case 0x03:
        broken = true;
        return;
      case 0x12:
        insertMode = !insertMode;
        return;
      case 0x08:
        // With "abc" and index 2, the index drops to 1 first and "b" goes, leaving "ac". At index
        // 0 nothing happens and no refusal is counted.
        if (cursorIndex > 0) text.erase(--cursorIndex, 1);
        return;
      case 0x7F:
        if (cursorIndex < text.size()) text.erase(cursorIndex, 1);
        return;
      case 0x06:
      case 0x02:
      case 0x1E:
      case 0x1F:
      case 0x0B:
      case 0x0C:
      case 0x0A:
        return refuse();
      case 0x09: {
        // Gives 1 to 8 blanks: 3 from column 5, and 8 from column 8. The length test comes before
        // the first blank, so a tab is refused whole, as one refusal, and no put() below can
        // refuse.
        const auto blanks = static_cast<std::size_t>(8 - cursorColumn % 8);
        if (text.size() + blanks >= static_cast<std::size_t>(maxLineLength)) return refuse();
        for (std::size_t i = 0; i < blanks; ++i) put(0x20);
        return;
      }
      default:
        put(*code);
    }
  }

  // With no more keys, an empty line counts as a break and a line with text as if Enter had ended
  // it.
  void inputEnded() {
    if (text.empty())
      broken = true;
    else
      ended = true;
    insertMode = false;
  }
};

// Plays the fuzz keys and checks the screen at every key wait; feeds the model as it goes.
class CheckingKeyboard final : public Keyboard {
 public:
  // The reader is copied after the setup bytes were taken, so the keys start at the fourth byte of
  // the input.
  CheckingKeyboard(ByteReader keys, const Console& console, LineModel& model)
      : keys_(keys), console_(console), model_(model) {}
  std::string problem;

  bool keyAvailable() override {
    checkCursor();
    // A key takes two bytes, so a single byte left at the end is never played.
    return keys_.left() >= 2;
  }
  Key readKey() override {
    Key key{};
    key.character = keys_.take();
    key.scan = keys_.take();
    if (model_.ended || model_.broken) problem = "a key read after the line was over";
    // Must run before the key is returned: the tab needs the cursor column as it was before the
    // editor acted on the key.
    model_.key(key, console_.screen.cursorColumn);
    return key;
  }
  bool inputEnded() override {
    const bool ended = keys_.left() < 2;
    // May be asked more than once, and also after Enter or a break, so the model is told only
    // while its line is still open.
    if (ended && !model_.ended && !model_.broken) model_.inputEnded();
    return ended;
  }
  void waitForKey() override {}

 private:
  void checkCursor() {
    const Screen& s = console_.screen;
    if (problem.empty() &&
        (s.cursorRow < 1 || s.cursorRow > textRows || s.cursorColumn < 1 || s.cursorColumn > s.lineWidth))
      problem = "cursor at " + cellName(s.cursorRow, s.cursorColumn) + " at a key wait";
  }
  ByteReader keys_;
  const Console& console_;
  LineModel& model_;
};

void requireTextScreen(const Screen& s) {
  FUZZ_REQUIRE(
      s.cursorRow >= 1 && s.cursorRow <= textRows && s.cursorColumn >= 1 && s.cursorColumn <= s.lineWidth,
      "cursor at " + cellName(s.cursorRow, s.cursorColumn));
  // Covers the widest line even in the narrow mode, so a write past column 40 is caught too.
  for (int column = 1; column <= maxLineWidth; ++column)
    FUZZ_REQUIRE(cellAt(s, screenRows, column) == blankCode, "row 25 written");
}

int tonesOf(const Screen& s, int frequency) {
  int n = 0;
  for (const Tone& tone : s.tones) n += tone.frequency == frequency ? 1 : 0;
  return n;
}

}  // namespace

void checkLineEntry(const std::uint8_t* data, std::size_t size) {
  ByteReader input{data, size};
  Console console;
  const bool narrow = (input.take() & 1) != 0;
  console.screen.videoMode = narrow ? 1 : 3;
  const int lineWidth = narrow ? 40 : 80;
  // The remainder keeps any byte in range: in the 40-column mode a column byte of 45 gives 1 + 5 =
  // 6.
  const int row = 1 + input.take() % textRows;
  const int column = 1 + input.take() % lineWidth;

  BoundsListener listener(console.screen);
  console.screen.listener = &listener;
  LineModel model;
  CheckingKeyboard keyboard(input, console, model);
  console.keyboard = &keyboard;
  takeBreak();

  // Stays empty unless readLine returns, which tells a run ended by a break from Enter on an empty
  // line.
  std::optional<std::string> line;
  const int status = runProgram(console, [&](Console& run) {
    setCursor(run.screen, row, column);
    try {
      line = readLine(run);
    } catch (const RunTimeError& error) {
      // A run-time error from readLine becomes a failed check that names its code.
      throw CheckFailed("line entry raised code " + std::to_string(int{error.code()}));
    }
    FUZZ_REQUIRE(!run.insertMode, "insert mode left on after the line");
    requireTextScreen(run.screen);
  });
  FUZZ_REQUIRE(status == 0, "exit status " + std::to_string(status));
  FUZZ_REQUIRE(listener.problem.empty(), listener.problem);
  FUZZ_REQUIRE(keyboard.problem.empty(), keyboard.problem);
  requireTextScreen(console.screen);
  if (line) {
    FUZZ_REQUIRE(line->size() <= static_cast<std::size_t>(maxLineLength),
                 "line of " + std::to_string(line->size()) + " characters");
    FUZZ_REQUIRE(model.ended && !model.broken, "line returned without Enter");
    FUZZ_REQUIRE(*line == model.text, "returned line differs from the typed one");
  } else {
    FUZZ_REQUIRE(model.broken, "run ended without a break");
  }
  // Each refused key must sound one 1000 and one 500 tone, so three refusals need three of both.
  FUZZ_REQUIRE(
      tonesOf(console.screen, 1000) == model.refusals && tonesOf(console.screen, 500) == model.refusals,
      "refusal tones " + std::to_string(tonesOf(console.screen, 1000)) + " for " +
          std::to_string(model.refusals) + " refused keys");
}

}  // namespace fdpt::fuzz
