#pragma once
// The start and the three ends of a run (normal, error report, break) and the break state.
#include "console/console.h"
#include "runtime/errors.h"

namespace fdpt {

// The break key's one flag. requestBreak sets it and is all the break key's signal handler
// does (it is async-signal-safe); takeBreak tests and clears it, where line entry waits for a
// key and before a tone; breakPending only looks.
void requestBreak();
bool takeBreak();
bool breakPending();

// Thrown by every end of a run to unwind to the program's entry; a run always exits with 0.
struct ProgramEnded {};

enum class EndKind { normal, afterError };

void startProgram(Console& console);
// What an end does to the screen; endProgram then unwinds to the program's entry.
void closeProgram(Console& console, EndKind kind);
[[noreturn]] void endProgram(Console& console, EndKind kind = EndKind::normal);
// The default error handler: the one-line report, then the error end.
[[noreturn]] void reportRunTimeError(Console& console, const RunTimeError& error);
// A line end, "*Break*", then the error end.
[[noreturn]] void breakEnd(Console& console);
// A tone, after acting on a pending break (which ends the run).
void soundTone(Console& console, int frequency, int ticks);

// startProgram, body, and whichever end it comes to; returns the exit status (always 0).
template <class Body>
int runProgram(Console& console, Body&& body) {
  try {
    try {
      startProgram(console);
      body(console);
      // A body that comes to its end has nothing to unwind.
      closeProgram(console, EndKind::normal);
    } catch (const RunTimeError& error) {
      reportRunTimeError(console, error);
    }
  } catch (const ProgramEnded&) {
  }
  return 0;
}

}  // namespace fdpt
