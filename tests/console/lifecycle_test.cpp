/*
 * Checks how a run starts and how it ends, on a screen held in memory. A start picks a text mode,
 * clears the screen and hides the cursor. An end, whether normal, by break or by run-time error,
 * shows the cursor again and leaves by throwing ProgramEnded. runProgram catches that exception
 * and returns 0, so the later tests pass whole programs to it and then read the rows and the
 * cursor left behind. The break request is state shared outside the Console, which is why the
 * fixture clears it before and after its tests.
 */
#include "console/lifecycle.h"

#include <gtest/gtest.h>

#include <string>

#include "console/field.h"
#include "console/output.h"
#include "support/case_name.h"
#include "support/console_fixture.h"
#include "support/exact_oracle.h"

namespace fdpt {
namespace {

using test::cursor;
using test::makeConsole;
using test::row;
using test::singleOf;

// requestBreak() names no console, so a request left over from one test could end the next. Taking
// the break on both sides keeps the tests independent of their order, even after a failed
// assertion.
class Lifecycle : public testing::Test {
 protected:
  void SetUp() override { takeBreak(); }
  void TearDown() override { takeBreak(); }
};

// startMode is the text mode expected after a start that found the screen in foundMode. The two
// differ for found modes 4, 5 and 6.
struct ModeCase {
  int foundMode;
  int startMode;
  int lineWidth;
  CursorShape shape;
};

class StartModes : public testing::TestWithParam<ModeCase> {};

TEST_P(StartModes, TextModeWidthAndHiddenCursor) {
  const auto& [foundMode, startMode, lineWidth, shape] = GetParam();
  Console console;
  console.screen.videoMode = foundMode;
  // The start is given a used screen: text, a moved cursor, an open print field and a waiting
  // break. Row 25 lies below the rows that scroll, so clearing the scrolling rows alone would
  // leave its X.
  putCell(console.screen, 1, 1, 'X');
  putCell(console.screen, 25, 1, 'X');
  setCursor(console.screen, 12, 7);
  console.printField.active = true;
  requestBreak();

  // The waiting break must be dropped here without ending the run; a ProgramEnded thrown from this
  // call would fail the test.
  startProgram(console);

  EXPECT_EQ(console.startMode, startMode);
  EXPECT_EQ(readVideoMode(console.screen), startMode);
  EXPECT_EQ(console.screen.lineWidth, lineWidth);
  EXPECT_EQ(console.screen.cursorShape, shape);
  EXPECT_EQ(row(console, 1), "");
  EXPECT_EQ(row(console, 25), "");
  EXPECT_EQ(cursor(console), (CellPosition{1, 1}));
  EXPECT_FALSE(console.printField.active);
  EXPECT_FALSE(breakPending());
}

constexpr CursorShape hiddenColour{6, 7, false};
constexpr CursorShape hiddenMono{11, 12, false};

// Found modes 4 and 5 must become 0, with 40 columns, and 6 must become 2, with 80. Mode 7 stays
// as it is and has its own cursor lines, 11 to 12.
INSTANTIATE_TEST_SUITE_P(Table, StartModes,
                         testing::Values(ModeCase{0, 0, 40, hiddenColour}, ModeCase{1, 1, 40, hiddenColour},
                                         ModeCase{2, 2, 80, hiddenColour}, ModeCase{3, 3, 80, hiddenColour},
                                         ModeCase{4, 0, 40, hiddenColour}, ModeCase{5, 0, 40, hiddenColour},
                                         ModeCase{6, 2, 80, hiddenColour}, ModeCase{7, 7, 80, hiddenMono}),
                         [](const auto& testCase) {
                           return "FoundMode" + std::to_string(testCase.param.foundMode);
                         });

TEST_F(Lifecycle, StartModeIsSetAgainEvenWhenAlreadyCurrent) {
  Console console;
  test::RecordingListener listener;
  console.screen.listener = &listener;
  // The screen is already in the mode that the start will choose, so a start that skipped a
  // needless mode change would not report "mode 3 width 80" first.
  console.screen.videoMode = 3;
  startProgram(console);
  ASSERT_FALSE(listener.events.empty());
  EXPECT_EQ(listener.events.front(), "mode 3 width 80");
  EXPECT_EQ(listener.count("clear"), 1);
}

// The line end after ANSWER puts the cursor at column 1 of row 2. The report begins with a line
// end of its own, which leaves row 2 empty and puts the message on row 3; two more line ends bring
// the cursor to row 5.
TEST_F(Lifecycle, ErrorReportAtColumnOneLeavesAnEmptyLineAbove) {
  Console console = makeConsole();
  putText(console, "ANSWER");
  lineEnd(console);
  EXPECT_THROW(reportRunTimeError(console, RunTimeError(errorCode::overflow, raiseSite::toWord)),
               ProgramEnded);
  EXPECT_EQ(row(console, 1), "ANSWER");
  EXPECT_EQ(row(console, 2), "");
  EXPECT_EQ(row(console, 3), "Overflow at address 1A2F:0266");
  EXPECT_EQ(row(console, 4), "");
  EXPECT_EQ(cursor(console), (CellPosition{5, 1}));
  EXPECT_TRUE(console.screen.cursorShape.visible);
}

// The report's leading line end merely finishes row 1 here, so no empty row comes before the
// message.
TEST_F(Lifecycle, ErrorReportMidRowStartsOnTheNextRow) {
  Console console = makeConsole();
  putText(console, "HALF A LINE");
  EXPECT_THROW(reportRunTimeError(console, RunTimeError(errorCode::typeMismatch, raiseSite::fieldString)),
               ProgramEnded);
  EXPECT_EQ(row(console, 1), "HALF A LINE");
  EXPECT_EQ(row(console, 2), "Type mismatch at address 1A2F:0338");
  EXPECT_EQ(row(console, 3), "");
  EXPECT_EQ(cursor(console), (CellPosition{4, 1}));
}

TEST_F(Lifecycle, ErrorReportWritesTheLocationWithLeadingZeros) {
  Console console = makeConsole();
  EXPECT_THROW(
      reportRunTimeError(console, RunTimeError(errorCode::divisionByZero, CodeLocation{0x00A0, 0x0005})),
      ProgramEnded);
  EXPECT_EQ(row(console, 2), "Division by zero at address 00A0:0005");
}

// The failed print leaves its format open. The message has to bypass it, or it would be handled as
// a formatted field instead of appearing as plain text.
TEST_F(Lifecycle, ErrorReportIgnoresAnActiveFieldFormat) {
  Console console = makeConsole();
  beginPrint(console);
  setFieldFormat(console, "###,###,###");
  EXPECT_THROW(reportRunTimeError(console, RunTimeError(errorCode::overflow, raiseSite::add)), ProgramEnded);
  EXPECT_EQ(row(console, 2), "Overflow at address 1A2F:0142");
}

TEST_F(Lifecycle, MessagesOfTheTable) {
  const std::pair<std::uint8_t, const char*> known[] = {
      {5, "Illegal function call"}, {6, "Overflow"},         {7, "Out of memory"},
      {11, "Division by zero"},     {13, "Type mismatch"},   {70, "Disk Write Protect"},
      {71, "Disk not Ready"},       {72, "Disk Media Error"}};
  // A new console for each code keeps the message on row 2: the cursor starts on row 1 and the
  // report moves down one row first.
  for (const auto& [code, message] : known) {
    Console console = makeConsole();
    EXPECT_THROW(reportRunTimeError(console, RunTimeError(code, raiseSite::startUp)), ProgramEnded);
    EXPECT_EQ(row(console, 2), std::string(message) + " at address 1A2F:0010");
  }
}

TEST_F(Lifecycle, CodesWithoutATextAreUnprintable) {
  // The codes whose texts belong to statements and devices this program never uses, and others.
  const int codes[] = {2,  3,  4,  9,  14, 16, 19, 20, 24, 25, 27, 50, 51, 52, 53, 54,  55,
                       57, 58, 61, 62, 63, 64, 67, 68, 69, 0,  1,  8,  10, 12, 73, 100, 255};
  // The codes are held as int so that a failure prints a number; a std::uint8_t would be streamed
  // as a character.
  for (int code : codes) {
    Console console = makeConsole();
    EXPECT_THROW(
        reportRunTimeError(console, RunTimeError(static_cast<std::uint8_t>(code), raiseSite::toWord)),
        ProgramEnded);
    EXPECT_EQ(row(console, 2), "Unprintable error at address 1A2F:0266") << code;
  }
}

TEST_F(Lifecycle, BreakEndWritesBreakOnTheNextRowAndEnds) {
  Console console = makeConsole();
  putText(console, "IS THIS AN IBM AT (Y/N)? ");
  EXPECT_THROW(breakEnd(console), ProgramEnded);
  // The blank typed after the question mark is missing from the expected text because row() drops
  // trailing spaces.
  EXPECT_EQ(row(console, 1), "IS THIS AN IBM AT (Y/N)?");
  EXPECT_EQ(row(console, 2), "*Break*");
  EXPECT_EQ(row(console, 3), "");
  EXPECT_EQ(cursor(console), (CellPosition{3, 1}));
  EXPECT_TRUE(console.screen.cursorShape.visible);
}

TEST_F(Lifecycle, NormalEndWritesALineEndAndShowsTheCursor) {
  for (const auto& [mode, shape] :
       {std::pair{3, CursorShape{6, 7, true}}, std::pair{7, CursorShape{11, 12, true}}}) {
    Console console;
    console.screen.videoMode = mode;
    startProgram(console);
    beginPrint(console);
    printString(console, "LAST");
    // This line end, the one after the empty string and the one written by endProgram take the
    // cursor from row 1 to row 4.
    lineEnd(console);
    printString(console, "");
    lineEnd(console);
    EXPECT_THROW(endProgram(console, EndKind::normal), ProgramEnded);
    // LAST is still there, so a normal end must not clear the screen when the start mode is still
    // current.
    EXPECT_EQ(row(console, 1), "LAST");
    EXPECT_EQ(cursor(console), (CellPosition{4, 1}));
    EXPECT_EQ(console.screen.cursorShape, shape);
    EXPECT_EQ(readVideoMode(console.screen), mode);
  }
}

TEST_F(Lifecycle, OnlyANormalEndSetsTheStartModeAgain) {
  for (EndKind kind : {EndKind::normal, EndKind::afterError}) {
    Console console = makeConsole();
    // Moving away from start mode 3 makes the two ends differ: going back to mode 3 clears KEPT,
    // while an end after an error leaves both the mode and the text.
    setVideoMode(console.screen, 1);
    putText(console, "KEPT");
    EXPECT_THROW(endProgram(console, kind), ProgramEnded);
    if (kind == EndKind::normal) {
      EXPECT_EQ(readVideoMode(console.screen), 3);
      EXPECT_EQ(row(console, 1), "");
    } else {
      EXPECT_EQ(readVideoMode(console.screen), 1);
      EXPECT_EQ(row(console, 1), "KEPT");
    }
  }
}

TEST_F(Lifecycle, SoundToneActsOnAPendingBreakFirst) {
  Console console = makeConsole();
  soundTone(console, 1000, 2);
  EXPECT_EQ(console.screen.tones, (std::vector<Tone>{{1000, 2}}));
  requestBreak();
  EXPECT_THROW(soundTone(console, 1000, 2), ProgramEnded);
  EXPECT_FALSE(breakPending());
  // The count stays at 1 because the break is acted on before the second tone is recorded.
  EXPECT_EQ(console.screen.tones.size(), 1u);
  EXPECT_EQ(row(console, 2), "*Break*");
}

// runProgram over the three ends: each returns 0 and leaves its text on the screen.
TEST_F(Lifecycle, RunProgramReturnsZeroOnEveryEnd) {
  {
    Console console;
    int result = runProgram(console, [](Console& c) {
      beginPrint(c);
      printString(c, "DONE");
      lineEnd(c);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(row(console, 1), "DONE");
    EXPECT_EQ(row(console, 2), "");
    EXPECT_EQ(cursor(console), (CellPosition{3, 1}));
  }
  {
    Console console;
    int result = runProgram(console, [](Console& c) {
      beginPrint(c);
      printString(c, "SEGMENT");
      lineEnd(c);
      // 200000 does not fit in a 16-bit word, whose largest value is 65535, so the conversion
      // raises Overflow before anything is printed on row 2.
      printString(c, hexString(singleOf("200000")));
      lineEnd(c);
      printString(c, "NOT REACHED");
      lineEnd(c);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(row(console, 1), "SEGMENT");
    EXPECT_EQ(row(console, 2), "");
    EXPECT_EQ(row(console, 3), "Overflow at address 1A2F:0266");
    EXPECT_EQ(row(console, 4), "");
    EXPECT_EQ(cursor(console), (CellPosition{5, 1}));
  }
  {
    Console console;
    int result = runProgram(console, [](Console& c) {
      putText(c, "PROMPT? ");
      requestBreak();
      // Code 7 is the bell. The pending break is noticed before it sounds, so the list of tones
      // stays empty.
      putCharacter(c, 7);
      putText(c, "NOT REACHED");
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(row(console, 1), "PROMPT?");
    EXPECT_EQ(row(console, 2), "*Break*");
    EXPECT_EQ(cursor(console), (CellPosition{3, 1}));
    EXPECT_TRUE(console.screen.tones.empty());
  }
}

TEST_F(Lifecycle, ErrorBeforeAnyOutputLeavesRowOneEmpty) {
  Console console;
  int result =
      runProgram(console, [](Console&) { raiseRunTimeError(errorCode::outOfMemory, raiseSite::startUp); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(row(console, 1), "");
  EXPECT_EQ(row(console, 2), "Out of memory at address 1A2F:0010");
}

}  // namespace
}  // namespace fdpt
