#include "terminal/terminal_size.h"

#include <sys/ioctl.h>

#include "console/screen.h"

namespace fdpt {

std::optional<TerminalSize> terminalSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

std::optional<std::string> terminalSizeProblem(TerminalSize size) {
  if (size.rows >= screenRows && size.columns >= 40) return std::nullopt;
  return "terminal too small: need at least 40 columns and 25 rows, have " + std::to_string(size.columns) +
         "x" + std::to_string(size.rows);
}

int videoModeForTerminal(TerminalSize size) { return size.columns >= maxLineWidth ? 3 : 1; }

}  // namespace fdpt
