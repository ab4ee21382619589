#pragma once
// The output of both renderers: bytes held until a flush, then written whole. A failed write
// ends a run through OutputClosed or OutputFailed, which the program's entry catches outside
// the run, so that nothing more is written to an output that failed.
#include <csignal>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace fdpt {

// The reader of the output went away (EPIPE): the run ends quietly.
struct OutputClosed {};

// Any other write failure; `error` is the errno value.
struct OutputFailed {
  int error = 0;
};

// Writes all of `size` bytes, waiting out interruptions and a full non-blocking output; throws
// OutputClosed or OutputFailed. When `abandon` is given and set (by a signal handler, when all
// of it is to be drawn again anyway), the rest is left unwritten.
void writeAllOrThrow(int fd, const char* data, std::size_t size,
                     const volatile std::sig_atomic_t* abandon = nullptr);

class OutputBuffer {
 public:
  // Large enough that a whole stream run usually goes out in one write at its first key wait.
  static constexpr std::size_t limit = 64 * 1024;

  explicit OutputBuffer(int fd, const volatile std::sig_atomic_t* abandon = nullptr);

  int fd() const { return fd_; }
  bool empty() const { return used_ == 0; }
  // Held until flush, or written at once when the buffer is full. Inline, since it takes every
  // glyph of a run one at a time.
  void append(std::string_view bytes) {
    if (failed_) return;
    if (bytes.size() < limit - used_) {
      std::memcpy(bytes_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    appendFilling(bytes);
  }
  // Writes what is held. After a failure everything is dropped and nothing is written again.
  void flush();
  // Drops what is held, unwritten.
  void discard() { used_ = 0; }

 private:
  void appendFilling(std::string_view bytes);

  int fd_;
  const volatile std::sig_atomic_t* abandon_;
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace fdpt
