#pragma once
// How a renderer's failed write ends a run. Both renderers throw these from their flush; the
// program's entry catches them outside the run, so that nothing more is written to a closed
// output.
namespace fdpt {

// The reader of the output went away (EPIPE): the run ends quietly.
struct OutputClosed {};

// Any other write failure; `error` is the errno value.
struct OutputFailed {
  int error = 0;
};

}  // namespace fdpt
