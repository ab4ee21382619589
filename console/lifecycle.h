#pragma once
// The start and the three ends of a run (normal, error report, break) and the break state.
#include <csignal>

#include "console/console.h"
#include "runtime/errors.h"

namespace fdpt {

// Set by the break key's signal handler; line entry and the tone player test and clear it.
extern volatile std::sig_atomic_t breakPending;

// Thrown by every end of a run to unwind to the program's entry; a run always exits with 0.
struct ProgramEnded {};

enum class EndKind { normal, afterError };

void startProgram(Console& console);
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
      endProgram(console, EndKind::normal);
    } catch (const RunTimeError& error) {
      reportRunTimeError(console, error);
    }
  } catch (const ProgramEnded&) {
  }
  return 0;
}

}  // namespace fdpt
