/*
 * Drives readLine with scripted keys and checks the returned text, the screen cells, the cursor
 * and the tones. The keys are queued before the call, and readLine then takes them one at a time,
 * editing the line in place after a prompt. Most tests use the LineEntry fixture, whose listener
 * records where the line began and ended. The tests of breaks and of input running out go through
 * runProgram, because those ends throw ProgramEnded. The last groups replace the keyboard with
 * ones that request a break during a read or note the cursor shape at each read.
 */
#include "console/line_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/lifecycle.h"
#include "console/output.h"
#include "support/scripted_keyboard.h"

namespace fdpt {
namespace {

using test::ScriptedKeyboard;

// A script step: a run of plain characters, or one key.
struct Step {
  // The constructors are implicit so that one braced Script can mix text and keys. The text is
  // held as a view, so the characters must stay alive until load() has run.
  Step(const char* chars) : text(chars) {}
  Step(std::string_view chars) : text(chars) {}
  Step(const std::string& chars) : text(chars) {}  // the string outlives the step's full expression
  Step(Key k) : key(k), isKey(true) {}
  std::string_view text;
  Key key{};
  bool isKey = false;
};
using Script = std::vector<Step>;

// Adds no Enter of its own: a script without one makes readLine meet the end of input.
void load(ScriptedKeyboard& keyboard, const Script& script) {
  for (const Step& step : script) {
    if (step.isKey)
      keyboard.press(step.key);
    else
      keyboard.type(step.text);
  }
}

// One refused key sounds both tones in this order. Tests compare the whole list, so a second
// refusal or a stray tone also fails them.
const std::vector<Tone> refusal{{1000, 1}, {500, 1}};

// Records what a renderer is told about the typed line.
struct EntryListener : ScreenListener {
  // Not owned, and it must be set before a line is read, because two of the callbacks read the
  // cursor through it.
  const Screen* screen = nullptr;
  std::vector<std::string> events;
  CellPosition start{0, 0}, end{0, 0};
  CellPosition cursorAtEnd{0, 0};
  // Overwritten at each wait, so after the line it tells about the last wait.
  bool visibleAtWait = false;
  void lineEntryStarted() override { events.push_back("started"); }
  void lineEntryEnded(CellPosition s, CellPosition e) override {
    events.push_back("ended");
    start = s;
    end = e;
    cursorAtEnd = {screen->cursorRow, screen->cursorColumn};
  }
  void aboutToWaitForKey() override {
    events.push_back("wait");
    visibleAtWait = screen->cursorShape.visible;
  }
};

// Wires the keyboard and the listener to one console. The break request lives outside the console,
// so it is cleared around each test as well.
class LineEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    console.keyboard = &keyboard;
    listener.screen = &console.screen;
    console.screen.listener = &listener;
    takeBreak();
  }
  void TearDown() override { takeBreak(); }

  // The screen in `mode`, the prompt "P? " at column 1 of `row`.
  void prompt(int row = 1, int mode = 3) {
    // The mode is set first because setting it clears the screen, which would wipe the prompt. The
    // prompt takes three cells, so the typed line starts at column 4.
    setVideoMode(console.screen, mode);
    console.startMode = mode;
    setCursor(console.screen, row, 1);
    putText(console, "P? ");
  }
  // The whole script is queued before reading starts; keys after the one that ends the line stay
  // in the keyboard.
  std::string enter(const Script& script) {
    load(keyboard, script);
    return readLine(console);
  }
  CellPosition cursor() const { return {console.screen.cursorRow, console.screen.cursorColumn}; }
  std::string row(int r) const { return rowText(console.screen, r); }

  Console console;
  ScriptedKeyboard keyboard;
  EntryListener listener;
};

// The expected column is 4 plus the number of characters before the cursor: "ABC" followed by one
// Left leaves it at 4 + 2 = 6.
struct EditCase {
  const char* name;
  Script script;     // Enter is pressed after it
  std::string line;  // returned, and shown on row 1 after the prompt
  int column;        // of the cursor on row 1 when Enter is pressed
};

class Editing : public LineEntry, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, EditsTheLineInPlace) {
  const EditCase& c = GetParam();
  prompt();
  // The parameter is const, so Enter is added to a copy. If the script already ends the line, as
  // in CtrlMEnds, this Enter simply stays unread.
  Script script = c.script;
  script.push_back(keys::enter);
  EXPECT_EQ(enter(script), c.line);
  EXPECT_EQ(row(1), "P? " + c.line);
  EXPECT_EQ(cursor(), (CellPosition{1, c.column}));
  EXPECT_TRUE(console.screen.tones.empty());
  EXPECT_FALSE(console.insertMode);
  EXPECT_EQ(row(2), "");
}

// Tab fills with blanks up to the next column that is a multiple of 8. After "A" the cursor is at
// column 5, so three blanks follow, C lands in column 8 and the cursor ends at 9. In TabOverwrites
// the cursor is on C at column 6, so two blanks replace C and D; with insert mode on, they push
// them right instead. End must go by the current length: in EndFollowsDeletes "ABCD" shrinks to
// "AD", and X must come directly after D.
INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(
        EditCase{"BackspaceAtEnd", {"ABC", keys::backspace}, "AB", 6},
        EditCase{"BackspaceInside", {"ABC", keys::left, keys::backspace}, "AC", 5},
        EditCase{"DelInside", {"ABC", keys::left, keys::left, keys::del}, "AC", 5},
        EditCase{"DelAndRightAtEndDoNothing", {"ABC", keys::del, keys::right}, "ABC", 7},
        EditCase{"BackspaceAndLeftAtStartDoNothing", {keys::backspace, keys::left, "A"}, "A", 5},
        EditCase{"Overwrite", {"ABC", keys::left, keys::left, "X"}, "AXC", 6},
        EditCase{"Insert", {"ABC", keys::left, keys::left, keys::ins, "X"}, "AXBC", 6},
        EditCase{
            "LeftEndsInsert", {"ABC", keys::left, keys::left, keys::ins, "X", keys::left, "Y"}, "AYBC", 6},
        EditCase{
            "RightEndsInsert", {"ABC", keys::left, keys::left, keys::ins, "X", keys::right, "Y"}, "AXBY", 8},
        EditCase{"BackspaceKeepsInsert", {"ABC", keys::ins, keys::backspace, keys::left, "X"}, "AX", 6},
        EditCase{"InsertAtEndAppends", {"AB", keys::ins, "C"}, "ABC", 7},
        EditCase{"EraseToEnd", {"ABC", keys::left, keys::left, keys::ctrlEnd}, "A", 5},
        EditCase{"CursorToEnd", {"ABC", keys::left, keys::left, keys::end, "D"}, "ABCD", 8},
        EditCase{"EraseLine", {"ABC", keys::esc, "XY"}, "XY", 6},
        EditCase{"EndFollowsDeletes",
                 {"ABCD", keys::left, keys::left, keys::left, keys::del, keys::del, keys::end, "X"},
                 "ADX",
                 7},
        EditCase{"EndFollowsEraseToEnd",
                 {"ABCD", keys::left, keys::left, keys::ctrlEnd, keys::end, "X"},
                 "ABX",
                 7},
        EditCase{"EnterInsideLineLeavesCursor", {"ABC", keys::left, keys::left}, "ABC", 5},
        // The control-key twins of the extended keys.
        EditCase{"CtrlE", {"ABC", keys::left, keys::left, keys::ctrl('E')}, "A", 5},
        EditCase{"CtrlNAndCtrlRightBracket",
                 {"ABC", keys::ctrl(']'), keys::ctrl(']'), keys::ctrl('N'), "D"},
                 "ABCD",
                 8},
        EditCase{"CtrlLeftBracket", {"ABC", keys::ctrl('['), "X"}, "X", 5},
        EditCase{"CtrlRAndCtrlBackslash",
                 {"ABC", keys::left, keys::left, keys::ctrl('R'), "X", keys::ctrl('\\'), "Y"},
                 "AXBY",
                 8},
        EditCase{"CtrlH", {"ABC", keys::ctrl('H')}, "AB", 6},
        EditCase{"DelCharacter", {"ABC", keys::left, keys::left, keys::ctrlBackspace}, "AC", 5},
        EditCase{"CtrlMEnds", {"AB", keys::ctrl('M'), "C"}, "AB", 6},
        EditCase{"CtrlPgDnPutsCode1", {keys::ctrlPgDn}, "\x01", 5},
        EditCase{"CtrlAPutsCode1", {keys::ctrl('A')}, "\x01", 5},
        EditCase{"HighCodesAreCharacters", {Key{0xE0, 0x48}, Key{0xFF, 0}}, "\xE0\xFF", 6},
        EditCase{"TabAfterA", {"A", keys::tab, "C"}, "A   C", 9},
        EditCase{"TabAtLineStart", {keys::tab, "X"}, "    X", 9},
        EditCase{"TabOverwrites",
                 {"ABCDEF", keys::left, keys::left, keys::left, keys::left, keys::tab},
                 "AB  EF",
                 8},
        EditCase{"TabInserts",
                 {"ABCDEF", keys::left, keys::left, keys::left, keys::left, keys::ins, keys::tab},
                 "AB  CDEF",
                 8},
        EditCase{"CtrlITabs", {"A", keys::ctrl('I'), "C"}, "A   C", 9}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct RefusedKey {
  const char* name;
  Key key;
};

// Each of these keys only sounds the refusal: the line, the cursor and the insert mode stay.
class Refused : public LineEntry, public ::testing::WithParamInterface<RefusedKey> {};

// The refused key comes while insert mode is on and the cursor is on C. B must then still be
// inserted, giving "ABC"; had the key ended insert mode, B would replace C and give "AB".
TEST_P(Refused, SoundsAndChangesNothing) {
  prompt();
  EXPECT_EQ(enter({"AC", keys::left, keys::ins, GetParam().key, "B", keys::enter}), "ABC");
  EXPECT_EQ(row(1), "P? ABC");
  EXPECT_EQ(cursor(), (CellPosition{1, 6}));
  EXPECT_EQ(console.screen.tones, refusal);
}

// A Key holds its character code first. Ctrl6 and CtrlMinus have codes there and are refused all
// the same, unlike code 1, which is stored in the line; AltA has 0 there and is told by its second
// value.
INSTANTIATE_TEST_SUITE_P(
    Keys, Refused,
    ::testing::Values(RefusedKey{"Home", keys::home}, RefusedKey{"Up", keys::up},
                      RefusedKey{"Down", keys::down}, RefusedKey{"CtrlHome", keys::ctrlHome},
                      RefusedKey{"CtrlLeft", keys::ctrlLeft}, RefusedKey{"CtrlRight", keys::ctrlRight},
                      RefusedKey{"CtrlK", keys::ctrl('K')}, RefusedKey{"CtrlL", keys::ctrl('L')},
                      RefusedKey{"CtrlJ", keys::ctrl('J')}, RefusedKey{"CtrlF", keys::ctrl('F')},
                      RefusedKey{"CtrlB", keys::ctrl('B')}, RefusedKey{"Ctrl6", Key{0x1E, 0x07}},
                      RefusedKey{"CtrlMinus", Key{0x1F, 0x0C}}, RefusedKey{"CtrlEnter", keys::ctrlEnter},
                      RefusedKey{"F1", keys::f1}, RefusedKey{"PgUp", keys::pgUp},
                      RefusedKey{"AltA", Key{0, 0x1E}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The returned line has four characters but the screen shows three, so the cursor column is 4 + 3
// = 7. Editing code cannot take a character's index for its cell offset.
TEST_F(LineEntry, BellIsStoredAndSoundedButTakesNoCell) {
  prompt();
  EXPECT_EQ(enter({"AB", keys::ctrl('G'), "C", keys::enter}), "AB\aC");
  EXPECT_EQ(row(1), "P? ABC");
  EXPECT_EQ(cursor(), (CellPosition{1, 7}));
  EXPECT_EQ(console.screen.tones, (std::vector<Tone>{{800, 4}}));
}

// The limit of 255 characters, from the prompt at column 4.
TEST_F(LineEntry, FullLineRefusesFurtherCharacters) {
  prompt();
  // The different last character shows that the 255th was kept and that Z did not replace it.
  const std::string full = std::string(254, 'X') + "Y";
  EXPECT_EQ(enter({full, "Z", keys::enter}), full);
  EXPECT_EQ(console.screen.tones, refusal);
  // 3 + 255 cells: three full rows and 18 cells of row 4; Z is not shown.
  EXPECT_EQ(row(4), std::string(17, 'X') + "Y");
  EXPECT_EQ(cursor(), (CellPosition{4, 19}));
}

// The first line makes the same moves without the insertion, and its screen serves as the
// reference for the second. A refusal that came after part of the line had been redrawn would
// leave different cells.
TEST_F(LineEntry, FullLineRefusesAnInsertionAndLeavesTheScreen) {
  const std::string full(255, 'X');
  prompt();
  enter({full, keys::left, keys::left, keys::enter});
  const auto untouched = console.screen.cells;
  const CellPosition untouchedCursor = cursor();

  // A second console gives the second line a blank screen and an empty list of tones, with the
  // prompt in the same place.
  Console other;
  other.keyboard = &keyboard;
  setVideoMode(other.screen, 3);
  putText(other, "P? ");
  load(keyboard, {full, keys::left, keys::left, keys::ins, "Q", keys::enter});
  EXPECT_EQ(readLine(other), full);
  EXPECT_EQ(other.screen.tones, refusal);
  EXPECT_EQ(other.screen.cells, untouched);
  EXPECT_EQ((CellPosition{other.screen.cursorRow, other.screen.cursorColumn}), untouchedCursor);
}

// Overwriting takes no room: a full line takes a character in place of one it holds.
TEST_F(LineEntry, FullLineIsOverwrittenInside) {
  prompt();
  // Two Lefts from the end stand on the 254th character, so Q replaces that one and a single X
  // remains after it.
  EXPECT_EQ(enter({std::string(255, 'X'), keys::left, keys::left, "Q", keys::enter}),
            std::string(253, 'X') + "QX");
  EXPECT_TRUE(console.screen.tones.empty());
  EXPECT_EQ(row(4), std::string(16, 'X') + "QX");
  EXPECT_EQ(cursor(), (CellPosition{4, 18}));
}

TEST_F(LineEntry, InsertionUpTo255IsAccepted) {
  prompt();
  // One Left from the end of 254 characters puts Q before the last X and brings the length to
  // exactly 255, which is still allowed.
  const std::string line = enter({std::string(254, 'X'), keys::left, keys::ins, "Q", keys::enter});
  EXPECT_EQ(line, std::string(253, 'X') + "QX");
  EXPECT_TRUE(console.screen.tones.empty());
  EXPECT_EQ(row(4), std::string(16, 'X') + "QX");
}

// A tab has a stricter limit than a single character: the length with its blanks must stay below
// 255, while typing may reach 255.
struct TabLimitCase {
  int length;     // characters typed from column 1 before the tab
  bool accepted;  // length + blanks below 255
};

class TabLimit : public LineEntry, public ::testing::WithParamInterface<TabLimitCase> {};

TEST_P(TabLimit, TabMayNotReach255) {
  const TabLimitCase& c = GetParam();
  // No prompt is written, so the first character is in column 1 and the cursor column follows from
  // the length alone.
  setVideoMode(console.screen, 3);
  const std::string typed(static_cast<std::size_t>(c.length), 'X');
  const std::string line = enter({typed, keys::tab, keys::enter});
  // The cursor's place counted from the start of the line is length + 1. The rows are 80 wide, a
  // multiple of 8, so wrapping does not change the remainder: 239 characters leave the cursor at
  // column 80, and both 240 and 80 give 8 blanks.
  const int blanks = 8 - (c.length + 1) % 8;
  if (c.accepted) {
    EXPECT_EQ(line, typed + std::string(static_cast<std::size_t>(blanks), ' '));
    EXPECT_TRUE(console.screen.tones.empty());
  } else {
    EXPECT_EQ(line, typed);
    EXPECT_EQ(console.screen.tones, refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, TabLimit,
                         ::testing::Values(TabLimitCase{239, true},    // 8 blanks: 247
                                           TabLimitCase{246, true},    // 1 blank: 247
                                           TabLimitCase{247, false},   // 8 blanks: 255
                                           TabLimitCase{254, false}),  // 1 blank: 255, though a blank fits
                         [](const auto& testCase) {
                           return "Length" + std::to_string(testCase.param.length);
                         });

// The prompt and 252 characters take 255 cells, three rows and 15 cells, so the cursor is at
// column 16. A tab there needs 8 blanks, which would make 260 characters. It is refused whole,
// although three single characters would still fit.
TEST_F(LineEntry, TabAtColumn16After252CharactersIsRefused) {
  prompt();
  const std::string typed(252, 'X');
  EXPECT_EQ(enter({typed, keys::tab, keys::enter}), typed);
  EXPECT_EQ(cursor(), (CellPosition{4, 16}));
  EXPECT_EQ(console.screen.tones, refusal);
}

// At width 40 the line wraps onto row 2 and the cursor keys cross the row boundary.
TEST_F(LineEntry, WrapsAt40Columns) {
  // Mode 1 has 40 columns, so 37 characters fit after the prompt and the last three of the 40
  // typed go to row 2.
  prompt(1, 1);
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  load(keyboard, {typed});
  // Backspace removes d and leaves the cursor at row 2, column 3. Four Lefts pass c and b, then
  // cross to columns 40 and 39 of row 1.
  load(keyboard, {keys::backspace, keys::left, keys::left, keys::left, keys::left, keys::enter});
  EXPECT_EQ(readLine(console), typed.substr(0, 39));
  EXPECT_EQ(row(1), "P? " + typed.substr(0, 37));
  EXPECT_EQ(row(2), "bc");
  EXPECT_EQ(cursor(), (CellPosition{1, 39}));
  // readLine leaves the cursor inside the line, so this line end goes to row 2, which still holds
  // "bc". The listener's end position, not the cursor, tells where the typed text stops.
  lineEnd(console);
  EXPECT_EQ(cursor(), (CellPosition{2, 1}));
  EXPECT_EQ(listener.start, (CellPosition{1, 4}));
  EXPECT_EQ(listener.end, (CellPosition{2, 3}));
}

TEST_F(LineEntry, DeleteRedrawsAcrossTheRowBoundary) {
  prompt(1, 1);
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  // Five Lefts reach the 9 at column 39 of row 1. Deleting it draws b, until then first on row 2,
  // in column 40 of row 1, and End must find the new end after d on row 2.
  EXPECT_EQ(enter({typed, keys::left, keys::left, keys::left, keys::left, keys::left, keys::del, keys::end,
                   "X", keys::enter}),
            typed.substr(0, 35) + "abcdX");
  EXPECT_EQ(row(1), "P? " + typed.substr(0, 35) + "ab");
  EXPECT_EQ(row(2), "cdX");
  EXPECT_EQ(cursor(), (CellPosition{2, 4}));
}

// 37 characters fill row 1 and leave the line's end at column 1 of row 2; Backspace brings it
// back to the last column of row 1, where End must then go.
TEST_F(LineEntry, EndAfterBackspaceAcrossTheRowBoundary) {
  prompt(1, 1);
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789a";
  EXPECT_EQ(enter({typed, keys::backspace, keys::left, keys::left, keys::end, "Z", keys::enter}),
            typed.substr(0, 36) + "Z");
  EXPECT_EQ(row(1), "P? " + typed.substr(0, 36) + "Z");
  EXPECT_EQ(row(2), "");
  // Z fills column 40, and the cursor goes on to the next row at once instead of staying at the
  // edge.
  EXPECT_EQ(cursor(), (CellPosition{2, 1}));
  EXPECT_EQ(listener.end, (CellPosition{2, 1}));
}

// A prompt on the last row: the text scrolls and the line's cells follow it.
TEST_F(LineEntry, ScrollsWithTheTextAndEscReturnsToTheStart) {
  prompt(24);
  // ABOVE is written after prompt() because setting the mode there clears the screen. The cursor
  // must then return to column 4 of row 24, or the line would start after ABOVE.
  setCursor(console.screen, 23, 1);
  putText(console, "ABOVE");
  setCursor(console.screen, 24, 4);
  const std::string typed(80, 'X');
  // Row 24 takes 77 of the 80 characters. Going past its edge scrolls the text, so the prompt
  // moves to row 23, and Esc must return to the moved start and not to row 24.
  EXPECT_EQ(enter({typed, keys::esc, "YZ", keys::enter}), "YZ");
  EXPECT_EQ(row(22), "ABOVE");
  EXPECT_EQ(row(23), "P? YZ");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(cursor(), (CellPosition{23, 6}));
  EXPECT_EQ(listener.start, (CellPosition{23, 4}));
  EXPECT_EQ(listener.end, (CellPosition{23, 6}));
}

TEST_F(LineEntry, InsertionThatScrollsComesBackToItsCell) {
  prompt(24);
  // 76 characters reach column 79; the insertion pushes the last one into column 80.
  const std::string typed(76, 'X');
  // Q goes into column 78 and pushes the two characters after it to columns 79 and 80. Filling
  // column 80 on the last row scrolls the screen, so the cursor has to come back to row 23, column
  // 79, just after Q.
  EXPECT_EQ(enter({typed, keys::left, keys::left, keys::ins, "Q", keys::enter}),
            std::string(74, 'X') + "QXX");
  EXPECT_EQ(row(23), "P? " + std::string(74, 'X') + "QXX");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(cursor(), (CellPosition{23, 79}));
  EXPECT_EQ(listener.start, (CellPosition{23, 4}));
  EXPECT_EQ(listener.end, (CellPosition{24, 1}));
}

// The first line is ended with insert mode still on. Were the mode carried over, X would be
// inserted in the second line and give "BXC" instead of "BX".
TEST_F(LineEntry, EveryLineStartsInOverwriteMode) {
  prompt();
  EXPECT_EQ(enter({"AB", keys::left, keys::ins, "X", keys::enter}), "AXB");
  EXPECT_FALSE(console.insertMode);
  lineEnd(console);
  EXPECT_EQ(enter({"BC", keys::left, "X", keys::enter}), "BX");
}

// The run's ends: breakEnd throws ProgramEnded, which runProgram catches.
class LineEntryRun : public LineEntry {
 protected:
  // Runs a program that writes the prompt and reads one line; true when readLine returned.
  bool run(const Script& script, bool breakBeforeLine = false) {
    // runProgram returns 0 for each kind of end, so the flag set after readLine is what tells a
    // returned line from an abandoned one. The break is requested after the prompt is written,
    // which makes readLine the first call that can meet it.
    load(keyboard, script);
    bool returned = false;
    runProgram(console, [&](Console& c) {
      putText(c, "P? ");
      if (breakBeforeLine) requestBreak();
      line = readLine(c);
      returned = true;
    });
    return returned;
  }
  std::string line;
};

TEST_F(LineEntryRun, CtrlCAbandonsTheLine) {
  EXPECT_FALSE(run({"AB", keys::ctrlC, "CD", keys::enter}));
  EXPECT_EQ(row(1), "P? AB");
  EXPECT_EQ(row(2), "*Break*");
  EXPECT_EQ(cursor(), (CellPosition{3, 1}));
  EXPECT_TRUE(console.screen.cursorShape.visible);
  // C, D and Enter are still queued: nothing is read after the key that abandons the line.
  EXPECT_EQ(keyboard.remaining(), 3U);
  EXPECT_EQ(listener.end, (CellPosition{1, 6}));
  EXPECT_EQ(listener.cursorAtEnd, (CellPosition{1, 6}));  // told before "*Break*" is written
}

TEST_F(LineEntryRun, PendingBreakIsTakenBeforeAnyKey) {
  EXPECT_FALSE(run({"AB", keys::enter}, true));
  EXPECT_EQ(row(1), "P?");
  EXPECT_EQ(row(2), "*Break*");
  // A, B and Enter are all still queued, so the break was taken before the first read.
  EXPECT_EQ(keyboard.remaining(), 3U);
  EXPECT_FALSE(breakPending());
}

TEST_F(LineEntryRun, EndOfInputEndsALineThatHoldsCharacters) {
  // There is no Enter in the script. Running out of keys returns the text typed so far and also
  // switches insert mode off.
  EXPECT_TRUE(run({"AB", keys::left, keys::ins, "X"}));
  EXPECT_EQ(line, "AXB");
  EXPECT_FALSE(console.insertMode);
  EXPECT_EQ(row(1), "P? AXB");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(listener.events.back(), "ended");
}

TEST_F(LineEntryRun, EndOfInputOnAnEmptyLineIsABreak) {
  EXPECT_FALSE(run({}));
  EXPECT_EQ(row(2), "*Break*");
}

// What counts is whether the line holds characters when the keys run out, not whether anything was
// typed: Esc has emptied it, so this ends like a line never begun.
TEST_F(LineEntryRun, EndOfInputAfterTheLineWasErasedIsABreak) {
  EXPECT_FALSE(run({"AB", keys::esc}));
  EXPECT_EQ(row(1), "P?");
  EXPECT_EQ(row(2), "*Break*");
}

// A keyboard that sets the break flag as it hands out one chosen key, as the break key's
// handler would while that key is being acted on.
class BreakingKeyboard : public ScriptedKeyboard {
 public:
  explicit BreakingKeyboard(int breakAfter) : breakAfter_(breakAfter) {}
  Key readKey() override {
    // The count starts at 1 for the first key: with 2, the second read requests the break and
    // still hands out its key. The counter then goes below zero, so the request is made once.
    if (--breakAfter_ == 0) requestBreak();
    return ScriptedKeyboard::readKey();
  }

 private:
  int breakAfter_;
};

struct LateBreakCase {
  const char* name;
  Script script;
  int breakAtKey;
  std::string shown;  // row 1
  std::vector<Tone> tones;
};

class LateBreak : public LineEntry, public ::testing::WithParamInterface<LateBreakCase> {};

TEST_P(LateBreak, IsActedOnAtTheNextWaitOrTone) {
  const LateBreakCase& c = GetParam();
  BreakingKeyboard breaking(c.breakAtKey);
  load(breaking, c.script);
  console.keyboard = &breaking;
  runProgram(console, [](Console& con) {
    putText(con, "P? ");
    readLine(con);
    // A break leaves readLine by an exception, so this is reached only if the line was wrongly
    // returned; runProgram's result could not show that.
    ADD_FAILURE() << "the line was returned";
  });
  EXPECT_EQ(row(1), c.shown);
  EXPECT_EQ(row(2), "*Break*");
  EXPECT_EQ(console.screen.tones, c.tones);
  EXPECT_EQ(listener.events.back(), "ended");
}

// In all three cases the break arrives with the second key. B is still put on the screen, since a
// plain character sounds nothing, and the break is met at the next wait. Home and Ctrl+G need a
// tone, and the break is met before it, so no tone is recorded.
INSTANTIATE_TEST_SUITE_P(
    Keys, LateBreak,
    ::testing::Values(LateBreakCase{"DuringACharacter", {"ABC", keys::enter}, 2, "P? AB", {}},
                      LateBreakCase{"BeforeARefusal", {"A", keys::home, "B", keys::enter}, 2, "P? A", {}},
                      LateBreakCase{"BeforeABell", {"A", keys::ctrl('G'), "B", keys::enter}, 2, "P? A", {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A keyboard whose keys come only after a wait, and which notes the cursor as each is read.
class WatchingKeyboard : public ScriptedKeyboard {
 public:
  explicit WatchingKeyboard(const Screen& screen) : screen_(screen) {}
  // Keys stay hidden until waitForKey() is called, and each read hides them again. This forces one
  // wait per key even though the whole script is already queued.
  bool keyAvailable() override { return ready_ && ScriptedKeyboard::keyAvailable(); }
  Key readKey() override {
    ready_ = false;
    // Noted before the key is handed back, so this is the shape shown during the wait and not one
    // set in answer to the key.
    shapes.push_back(screen_.cursorShape);
    return ScriptedKeyboard::readKey();
  }
  void waitForKey() override {
    ++waits;
    ready_ = true;
  }
  std::vector<CursorShape> shapes;
  int waits = 0;

 private:
  const Screen& screen_;
  bool ready_ = false;
};

// Insert mode raises the top line of the cursor to 4 and keeps the bottom line, which is 7 or, in
// mode 7, 12.
struct ShapeCase {
  int startMode;
  CursorShape overwrite, insert;
};

class CursorDuringWait : public LineEntry, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(CursorDuringWait, ShowsTheModeAndHidesAfterEachKey) {
  const ShapeCase& c = GetParam();
  prompt(1, c.startMode);
  WatchingKeyboard watching(console.screen);
  console.keyboard = &watching;
  load(watching, {"A", keys::ins, "B", keys::ins, "C", keys::enter});
  EXPECT_EQ(readLine(console), "ABC");
  // The Ins key itself is still read under the old shape, so the change shows one key later: the
  // first Ins affects the waits for B and the second Ins, and that second Ins brings back the
  // overwrite shape for C and Enter.
  EXPECT_EQ(watching.shapes, (std::vector<CursorShape>{c.overwrite, c.overwrite, c.insert, c.insert,
                                                       c.overwrite, c.overwrite}));
  EXPECT_FALSE(console.screen.cursorShape.visible);
  EXPECT_EQ(watching.waits, 6);
  // Each wait is announced once, with the cursor already shown, between the line's start and end.
  std::vector<std::string> expected{"started"};
  expected.insert(expected.end(), 6, "wait");
  expected.push_back("ended");
  EXPECT_EQ(listener.events, expected);
  EXPECT_TRUE(listener.visibleAtWait);
}

INSTANTIATE_TEST_SUITE_P(Displays, CursorDuringWait,
                         ::testing::Values(ShapeCase{3, {6, 7, true}, {4, 7, true}},
                                           ShapeCase{1, {6, 7, true}, {4, 7, true}},
                                           ShapeCase{7, {11, 12, true}, {4, 12, true}}),
                         [](const auto& testCase) {
                           return "Mode" + std::to_string(testCase.param.startMode);
                         });

}  // namespace
}  // namespace fdpt
