#pragma once
// How large the terminal is, and whether the run's screen fits it: 25 rows and the run's line
// width (40 or 80 columns) at its top left.
#include <optional>
#include <string>

namespace fdpt {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// The size of the terminal on fd; nothing when fd is no terminal or reports no size.
std::optional<TerminalSize> terminalSize(int fd);
// Nothing when a run can start on it (25 rows, 40 columns); else the one-line reason.
std::optional<std::string> terminalSizeProblem(TerminalSize size);
// The video mode the run starts from on such a terminal: 80-column colour text (3) when it is
// at least 80 columns wide, else 40-column colour text (1).
int videoModeForTerminal(TerminalSize size);

// True when the screen of a run of `lineWidth` columns fits.
bool screenFits(TerminalSize size, int lineWidth);
// What a terminal made too small during a run shows instead of the screen: the size it needs
// and the size it has, in one line where it fits, else shortened to lines of its width and no
// more lines than it has rows, the size needed first.
std::string sizeNotice(TerminalSize size, int lineWidth);

}  // namespace fdpt
