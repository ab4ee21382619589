#include "console/screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/console_fixture.h"

namespace fdpt {
namespace {

using test::RecordingListener;

// Every cell of rows 1..25 holds a letter naming its row, so that moves are visible.
Screen letteredScreen() {
  Screen screen;
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screen.lineWidth; ++c) putCell(screen, r, c, static_cast<std::uint8_t>('A' + r - 1));
  return screen;
}

std::string rowOf(char letter, int width = 80) {
  return std::string(static_cast<std::size_t>(width), letter);
}

TEST(Screen, StartsBlankAtTopLeft) {
  Screen screen;
  for (int r = 1; r <= screenRows; ++r) EXPECT_EQ(rowCells(screen, r), rowOf(' '));
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(Screen, ScrollTextMovesRowsTwoToTwentyFourAndLeavesRow25) {
  Screen screen = letteredScreen();
  setCursor(screen, 7, 9);
  scrollText(screen);
  // Row r now shows the letter of old row r + 1: row 1 holds 'B' and row 23 holds 'X', which was
  // in row 24.
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(rowCells(screen, r), rowOf(static_cast<char>('A' + r))) << r;
  EXPECT_EQ(rowCells(screen, 24), rowOf(' '));
  EXPECT_EQ(rowCells(screen, 25), rowOf('Y'));
  EXPECT_EQ(screen.cursorRow, 7);  // the cursor stays where it was
  EXPECT_EQ(screen.cursorColumn, 9);
}

TEST(Screen, ClearScreenBlanksAll25RowsAndHomesTheCursor) {
  Screen screen = letteredScreen();
  setCursor(screen, 20, 30);
  clearScreen(screen);
  for (int r = 1; r <= screenRows; ++r) EXPECT_EQ(rowCells(screen, r), rowOf(' ')) << r;
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(Screen, SetVideoModeFixesWidthAndBlanks) {
  const std::pair<int, int> widths[] = {{0, 40}, {1, 40}, {2, 80}, {3, 80}, {7, 80}};
  for (const auto& [mode, width] : widths) {
    // A fresh lettered screen for each mode, so that blank rows can only come from this mode
    // change.
    Screen screen = letteredScreen();
    setCursor(screen, 3, 4);
    setVideoMode(screen, mode);
    EXPECT_EQ(readVideoMode(screen), mode);
    EXPECT_EQ(screen.lineWidth, width);
    EXPECT_EQ(lineWidthOfMode(mode), width);
    for (int r = 1; r <= screenRows; ++r)
      EXPECT_EQ(rowCells(screen, r), rowOf(' ', width)) << mode << " " << r;
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorColumn, 1);
  }
}

TEST(Screen, PutCellKeepsEveryCodeAndLeavesTheCursor) {
  Screen screen;
  setCursor(screen, 2, 2);
  // Codes run on at 80 to a row: 79 lands at row 1, column 80, code 80 at row 2, column 1, and 255
  // at row 4, column 16.
  for (int code = 0; code < 256; ++code)
    putCell(screen, 1 + code / 80, 1 + code % 80, static_cast<std::uint8_t>(code));
  for (int code = 0; code < 256; ++code) EXPECT_EQ(cellAt(screen, 1 + code / 80, 1 + code % 80), code);
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 2);
}

TEST(Screen, RowTextTrimsOnlyTrailingBlanksWithinTheLineWidth) {
  Screen screen;
  setVideoMode(screen, 1);
  putCell(screen, 1, 2, 'X');
  putCell(screen, 1, 5, 'Y');
  EXPECT_EQ(rowText(screen, 1), " X  Y");
  // Five characters and 35 blanks make up the 40 columns of mode 1.
  EXPECT_EQ(rowCells(screen, 1), " X  Y" + std::string(35, ' '));
  EXPECT_EQ(rowText(screen, 2), "");
}

TEST(Screen, TonesAndCursorShapeAreRecorded) {
  Screen screen;
  playTone(screen, 1000, 2);
  beep(screen);
  EXPECT_EQ(screen.tones, (std::vector<Tone>{{1000, 2}, {800, 4}}));
  setCursorShape(screen, 11, 12, true);
  EXPECT_EQ(screen.cursorShape, (CursorShape{11, 12, true}));
}

// A tick of the PC's clock is 1/18.2 s: 182 ticks are 10 s, and a beep's 4 ticks 219.78 ms.
TEST(Screen, ToneLengthIsInTicksOfTheClock) {
  using std::chrono::nanoseconds;
  const std::pair<int, nanoseconds> cases[] = {{0, nanoseconds(0)},
                                               {4, nanoseconds(219'780'219)},
                                               {18, nanoseconds(989'010'989)},
                                               {182, std::chrono::seconds(10)}};
  for (const auto& [ticks, length] : cases)
    EXPECT_EQ(toneLength(Tone{800, ticks}), length) << ticks << " ticks";
}

TEST(Screen, ListenerHearsEveryOperationInOrder) {
  Screen screen;
  RecordingListener listener;
  screen.listener = &listener;
  setVideoMode(screen, 1);
  putCell(screen, 2, 3, 'Q');
  setCursor(screen, 4, 5);
  scrollText(screen);
  clearScreen(screen);
  setCursorShape(screen, 6, 7, false);
  beep(screen);
  // The mode change and the clear home the cursor but give one event each, with no cursor event.
  // 'Q' is reported as its code, 81.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"mode 1 width 40", "cell 2,3 81", "cursor 4,5",
                                                       "scroll", "clear", "shape 6-7 hidden", "tone 800 4"}));
}

}  // namespace
}  // namespace fdpt
