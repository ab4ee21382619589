#include "app/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/memory_choice.h"
#include "platform/memory_sources.h"
#include "platform/output_errors.h"
#include "platform/stream.h"
#include "report/flow.h"
#include "runtime/lifecycle.h"

namespace fdpt {

namespace {

void sayOnStderr(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Text for stdout outside the dialogue (--help, --version); a failed write is an error.
int writeAll(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    if (errno == EPIPE) return 0;
    sayOnStderr(std::string("fdpt: cannot write to standard output: ") + std::strerror(errno));
    return 1;
  }
  return 0;
}

int videoModeForWidth(int width) { return width == 40 ? 1 : 3; }

void runDialogue(Console& console, MemorySource& memory) {
  runProgram(console, [&](Console& run) { runReport(run, memory); });
}

int runInStream(const Options& options, MemorySource& memory) {
  Console console;
  console.screen.videoMode = videoModeForWidth(options.width.value_or(80));
  StreamRenderer renderer(console.screen, STDOUT_FILENO);
  StreamKeyboard keyboard(STDIN_FILENO);
  console.screen.listener = &renderer;
  console.keyboard = &keyboard;
  runDialogue(console, memory);
  renderer.flush();
  return 0;
}

}  // namespace

int runFromCommandLine(int argc, const char* const* argv) {
  Options options;
  try {
    options = parseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    sayOnStderr(std::string("fdpt: ") + error.what());
    sayOnStderr(usageLine());
    return 2;
  } catch (const InputError& error) {
    sayOnStderr(std::string("fdpt: ") + error.what());
    return 1;
  }
  if (options.help) return writeAll(helpText());
  if (options.version) return writeAll(versionText());

  ChosenMemory memory;
  try {
    memory = openChosenMemory(options);
  } catch (const MemoryOpenError& error) {
    sayOnStderr(std::string("fdpt: ") + error.what());
    return 1;
  }
  if (!memory.notice.empty()) sayOnStderr(memory.notice);

  try {
    return runInStream(options, *memory.source);
  } catch (const OutputClosed&) {
    return 0;
  } catch (const OutputFailed& failure) {
    sayOnStderr(std::string("fdpt: cannot write to standard output: ") +
                std::strerror(failure.error));
    return 1;
  }
}

}  // namespace fdpt
