#include "terminal/stream_console.h"

#include "terminal/signals.h"

namespace fdpt {

StreamSignals::StreamSignals() { installRunSignals(nullptr); }

StreamSignals::~StreamSignals() { restoreRunSignals(); }

StreamConsole::StreamConsole(Console& runConsole, int inputFd, int outputFd)
    : console(runConsole), renderer(runConsole.screen, outputFd), keyboard(inputFd) {
  // On a terminal that echoes what is typed, the typed lines are not written twice.
  if (terminalEchoesAnswers(inputFd, outputFd)) renderer.leaveEchoTo(keyboard);
  console.screen.listener = &renderer;
  console.keyboard = &keyboard;
}

StreamConsole::~StreamConsole() {
  if (console.screen.listener == &renderer) console.screen.listener = nullptr;
  if (console.keyboard == &keyboard) console.keyboard = nullptr;
}

}  // namespace fdpt
