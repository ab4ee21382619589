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

bool screenFits(TerminalSize size, int lineWidth) {
  return size.rows >= screenRows && size.columns >= lineWidth;
}

std::string sizeNotice(TerminalSize size, int lineWidth) {
  const std::string words[] = {"Terminal",
                               "too",
                               "small:",
                               "need",
                               std::to_string(lineWidth) + "x" + std::to_string(screenRows) + ",",
                               "have",
                               std::to_string(size.columns) + "x" + std::to_string(size.rows)};
  // Word by word, a new line where the next word would pass the right edge.
  std::string notice;
  std::size_t column = 0;
  for (const std::string& word : words) {
    if (column > 0 && column + 1 + word.size() > static_cast<std::size_t>(size.columns)) {
      notice += '\n';
      column = 0;
    } else if (column > 0) {
      notice += ' ';
      ++column;
    }
    notice += word;
    column += word.size();
  }
  return notice;
}

}  // namespace fdpt
