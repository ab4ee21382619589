#include "console/lifecycle.h"

#include <csignal>

#include "console/output.h"
#include "text/digits.h"

namespace fdpt {

namespace {

volatile std::sig_atomic_t breakFlag = 0;

// Graphics modes fall back to the text mode of their width; text modes stay as they are.
int textModeFor(int mode) {
  switch (mode) {
    case 4:
    case 5:
      return 0;
    case 6:
      return 2;
    case 0:
    case 1:
    case 2:
    case 3:
    case 7:
      return mode;
    default:
      return 3;  // modes above 7 have no mapping of their own; use 80-column colour text
  }
}

void setNormalCursor(Console& console, bool visible) {
  const CursorShape shape = normalCursorShape(console.startMode, visible);
  setCursorShape(console.screen, shape.firstScanLine, shape.lastScanLine, shape.visible);
}

}  // namespace

void startProgram(Console& console) {
  // The text mode that matches the current one: setting it clears the screen and fixes the
  // line width for the run.
  console.startMode = textModeFor(readVideoMode(console.screen));
  setVideoMode(console.screen, console.startMode);
  setNormalCursor(console, false);
  // The break key is SIGINT here, whose handler (it calls requestBreak) is installed around the
  // run by the program's entry. The PC's divide fault, overflow trap, timer tick, critical
  // error handler, speaker and data area have no counterpart on this system.
  // The run's text begins on a blank screen at the top left; row 25 stays blank.
  clearScreen(console.screen);
  setCursor(console.screen, 1, 1);
  // The run's state starts empty.
  console.printField = PrintField{};
  console.insertMode = false;
  takeBreak();  // a break from before the run is not this run's
}

void closeProgram(Console& console, EndKind kind) {
  lineEnd(console);
  // This program never changes the video mode, so the screen keeps all that was written.
  if (kind == EndKind::normal && readVideoMode(console.screen) != console.startMode)
    setVideoMode(console.screen, console.startMode);
  setNormalCursor(console, true);
}

void endProgram(Console& console, EndKind kind) {
  closeProgram(console, kind);
  // The signals and the terminal's modes taken over for the run are given back as the end
  // unwinds to the program's entry.
  throw ProgramEnded{};
}

void reportRunTimeError(Console& console, const RunTimeError& error) {
  lineEnd(console);
  putText(console, errorMessage(error.code()));
  putText(console, " at address ");
  putText(console, hexDigits(error.codeLocation().segment, 4));
  putText(console, ":");
  putText(console, hexDigits(error.codeLocation().offset, 4));
  lineEnd(console);
  endProgram(console, EndKind::afterError);
}

void breakEnd(Console& console) {
  lineEnd(console);
  putText(console, "*Break*");
  endProgram(console, EndKind::afterError);
}

void soundTone(Console& console, int frequency, int ticks) {
  if (takeBreak()) breakEnd(console);
  playTone(console.screen, frequency, ticks);
}

void requestBreak() { breakFlag = 1; }

bool takeBreak() {
  if (breakFlag == 0) return false;
  breakFlag = 0;
  return true;
}

bool breakPending() { return breakFlag != 0; }

}  // namespace fdpt
