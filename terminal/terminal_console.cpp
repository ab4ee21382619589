/*
 * Attaches a keyboard and renderer to a console, both built on the terminal member declared before
 * them.
 */
#include "terminal/terminal_console.h"

namespace fdpt {

TerminalConsole::TerminalConsole(Console& runConsole, int inputFd, int outputFd)
    : console(runConsole),
      terminal(inputFd, outputFd),
      keyboard(terminal),
      renderer(runConsole.screen, terminal, keyboard) {
  console.screen.listener = &renderer;
  console.keyboard = &keyboard;
}

TerminalConsole::~TerminalConsole() {
  // Detached before the members are destroyed in reverse order, so the renderer's last flush still
  // has its terminal.
  if (console.screen.listener == &renderer) console.screen.listener = nullptr;
  if (console.keyboard == &keyboard) console.keyboard = nullptr;
}

}  // namespace fdpt
