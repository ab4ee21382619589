#pragma once
// A run's console on a full-screen terminal: the terminal held for the run, its keyboard, and
// the renderer that draws the console's screen on it, attached to the console while this
// lives. The constructor takes the terminal over and draws the model; the destructor gives
// everything back as it was found and leaves the cursor below the run's text.
#include "console/console.h"
#include "terminal/held_terminal.h"
#include "terminal/terminal_keyboard.h"
#include "terminal/terminal_renderer.h"

namespace fdpt {

struct TerminalConsole {
  // Throws std::system_error when inputFd is no terminal.
  TerminalConsole(Console& console, int inputFd, int outputFd);
  ~TerminalConsole();
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  Console& console;
  HeldTerminal terminal;
  TerminalKeyboard keyboard;
  TerminalRenderer renderer;
};

}  // namespace fdpt
