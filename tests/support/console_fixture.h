#pragma once
// A console at a chosen width, ways to place its cursor and read its rows, and a listener that
// records what the renderers would be told.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "runtime/errors.h"

namespace fdpt::test {

// A blank console of 80 columns (mode 3) or 40 columns (mode 1), cursor at row 1, column 1.
inline Console makeConsole(int lineWidth = 80) {
  Console console;
  const int mode = lineWidth == 40 ? 1 : 3;
  setVideoMode(console.screen, mode);
  console.startMode = mode;
  return console;
}

// Puts the cursor so that `column` characters already stand on the line (column counted from 0).
inline void placeAt(Console& console, int row, int column) { setCursor(console.screen, row, column + 1); }

inline std::string row(const Console& console, int r) { return rowText(console.screen, r); }
inline std::string cells(const Console& console, int r) { return rowCells(console.screen, r); }

inline CellPosition cursor(const Console& console) {
  return CellPosition{console.screen.cursorRow, console.screen.cursorColumn};
}

// Every row 1..25 trimmed, for comparing whole screens.
inline std::vector<std::string> allRows(const Console& console) {
  std::vector<std::string> rows;
  for (int r = 1; r <= screenRows; ++r) rows.push_back(row(console, r));
  return rows;
}

// Runs `action` and expects it to raise the given run-time error at the given place.
inline void expectRunTimeError(const std::function<void()>& action, std::uint8_t code, CodeLocation where) {
  try {
    action();
    ADD_FAILURE() << "no run-time error raised; expected code " << int{code};
  } catch (const RunTimeError& error) {
    EXPECT_EQ(int{error.code()}, int{code});
    EXPECT_EQ(error.codeLocation(), where);
  }
}

// Records the listener events as short texts such as "cell 1,1 41" or "nextRow".
class RecordingListener : public ScreenListener {
 public:
  std::vector<std::string> events;

  void cellWritten(int r, int c, std::uint8_t code) override {
    events.push_back("cell " + std::to_string(r) + "," + std::to_string(c) + " " + std::to_string(code));
  }
  void cursorMoved(int r, int c) override {
    events.push_back("cursor " + std::to_string(r) + "," + std::to_string(c));
  }
  void textScrolled() override { events.push_back("scroll"); }
  void screenCleared() override { events.push_back("clear"); }
  void cursorShapeChanged(const CursorShape& shape) override {
    events.push_back("shape " + std::to_string(shape.firstScanLine) + "-" +
                     std::to_string(shape.lastScanLine) + (shape.visible ? " visible" : " hidden"));
  }
  void videoModeSet(int mode, int width) override {
    events.push_back("mode " + std::to_string(mode) + " width " + std::to_string(width));
  }
  void tonePlayed(const Tone& tone) override {
    events.push_back("tone " + std::to_string(tone.frequency) + " " + std::to_string(tone.ticks));
  }
  void nextRow() override { events.push_back("nextRow"); }

  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event ? 1 : 0;
    return n;
  }
};

}  // namespace fdpt::test
