/*
 * Asks the kernel for the terminal's rows and columns, and judges from them whether a run can
 * start, in which video mode, and whether its screen still fits later. Only terminalSize touches
 * the terminal; the rest compute from the size they are given. A start needs just 40 columns
 * because a narrower mode is chosen then, while screenFits holds a run to its own line width.
 */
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

int videoModeForTerminal(TerminalSize size) {
  return size.columns >= maxLineWidth ? videoMode80Columns : videoMode40Columns;
}

bool screenFits(TerminalSize size, int lineWidth) {
  return size.rows >= screenRows && size.columns >= lineWidth;
}

std::string sizeNotice(TerminalSize size, int lineWidth) {
  const std::string need = "need " + std::to_string(lineWidth) + "x" + std::to_string(screenRows);
  const std::string have = "have " + std::to_string(size.columns) + "x" + std::to_string(size.rows);
  const auto columns = static_cast<std::size_t>(size.columns > 0 ? size.columns : 0);
  // The whole sentence where it fits, else the sizes alone; the size needed always first.
  for (const std::string& line : {"Terminal too small: " + need + ", " + have, need + ", " + have})
    if (line.size() <= columns) return line;
  // Cuts the five characters of "need ", so that 8 columns show "80x25", not "need 80x".
  std::string needed = need.size() <= columns ? need : need.substr(5);
  std::string notice = needed.substr(0, columns);
  if (size.rows > 1) notice += "\n" + have.substr(0, columns);
  return notice;
}

}  // namespace fdpt
