#pragma once
// How far a folder listing is, on stderr when it is a terminal: "fdpt: 33 of 450 files", drawn
// in place once the run takes more than a second. It is erased before anything else reaches
// that terminal (a message, or a listing when stdout is the same terminal), at the end, and by
// every signal that ends the run, the break included.
#include <chrono>
#include <cstddef>

namespace fdpt {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // At most every 100 ms.
  void show(std::size_t done, std::size_t found);
  // Before a message.
  void erase();
  // Before the listing's own output.
  void eraseBeforeOutput() {
    if (sharesTerminalWithOutput_) erase();
  }

 private:
  bool terminal_ = false;
  bool sharesTerminalWithOutput_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_;
};

}  // namespace fdpt
