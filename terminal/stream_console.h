#pragma once
// A run's console on a byte stream (output that is not a terminal, or --stream): the run's
// signal handlers, the stream keyboard and the renderer that writes the console's screen as
// lines, attached to the console while this lives. The destructor puts the handlers back
// however the run ends; what the renderer holds is written by flush().
#include "console/console.h"
#include "terminal/stream.h"

namespace fdpt {

// Puts back the signal handlers of a stream run however it ends.
struct StreamSignals {
  StreamSignals();
  ~StreamSignals();
  StreamSignals(const StreamSignals&) = delete;
  StreamSignals& operator=(const StreamSignals&) = delete;
};

struct StreamConsole {
  StreamConsole(Console& console, int inputFd, int outputFd);
  ~StreamConsole();
  StreamConsole(const StreamConsole&) = delete;
  StreamConsole& operator=(const StreamConsole&) = delete;

  Console& console;
  StreamSignals signals;
  StreamRenderer renderer;
  StreamKeyboard keyboard;
};

}  // namespace fdpt
