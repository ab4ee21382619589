#include "app/progress_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/messages.h"
#include "terminal/signals.h"

namespace fdpt {

namespace {

bool sameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

ProgressLine::ProgressLine()
    : terminal_(::isatty(STDERR_FILENO) == 1),
      sharesTerminalWithOutput_(sameTerminal(STDOUT_FILENO, STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()),
      shown_(start_) {
  if (terminal_) installInPlaceLineSignals(STDERR_FILENO);
}

ProgressLine::~ProgressLine() {
  erase();
  if (terminal_) restoreRunSignals();
}

void ProgressLine::show(std::size_t done, std::size_t found) {
  const auto now = std::chrono::steady_clock::now();
  if (!terminal_ || now - start_ < std::chrono::seconds(1) || now - shown_ < std::chrono::milliseconds(100))
    return;
  shown_ = now;
  // Marked first: a signal that comes during the write erases what of it is out.
  inPlaceLineShown = 1;
  writeToStderr("\r" + messageText(std::to_string(done) + " of " + std::to_string(found) + " files"));
}

// Cleared only once the erasing is out, so that a signal in between erases it again rather
// than not at all.
void ProgressLine::erase() {
  if (!inPlaceLineShown) return;
  writeToStderr(eraseInPlaceLine);
  inPlaceLineShown = 0;
}

}  // namespace fdpt
