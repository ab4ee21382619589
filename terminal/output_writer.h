#pragma once
// How a renderer's failed write ends a run. Both renderers throw these from their flush; the
// program's entry catches them outside the run, so that nothing more is written to a closed
// output.
#include <cstddef>

namespace fdpt {

// The reader of the output went away (EPIPE): the run ends quietly.
struct OutputClosed {};

// Any other write failure; `error` is the errno value.
struct OutputFailed {
  int error = 0;
};

// Writes all of `size` bytes, waiting out interruptions and a full non-blocking output;
// throws OutputClosed or OutputFailed.
void writeAllOrThrow(int fd, const char* data, std::size_t size);

}  // namespace fdpt
