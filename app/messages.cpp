#include "app/messages.h"

#include <unistd.h>

#include "terminal/output_buffer.h"
#include "text/quoting.h"

namespace fdpt {

std::string messageText(std::string_view what) { return "fdpt: " + std::string(what); }

std::string outOfMemoryText(std::string_view file) {
  return file.empty() ? "out of memory" : fileNameInMessage(file) + ": out of memory while reading it";
}

// Every output of the program goes through the dialogue's writer, which waits for a full pipe
// even when its other end made it non-blocking: what is written is written whole.
void writeToStderr(std::string_view text) {
  try {
    writeAllOrThrow(STDERR_FILENO, text.data(), text.size());
  } catch (const OutputClosed&) {
  } catch (const OutputFailed&) {
    // Nowhere is left to say it.
  }
}

void sayMessage(std::string_view what) { writeToStderr(messageText(what) + "\n"); }

}  // namespace fdpt
