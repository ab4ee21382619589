#include "app/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "app/command_line.h"
#include "app/listing_choice.h"
#include "app/memory_choice.h"
#include "app/standard_streams.h"
#include "bios/image_files.h"
#include "console/lifecycle.h"
#include "report/dialogue.h"
#include "terminal/output_buffer.h"
#include "terminal/signals.h"
#include "terminal/stream.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_size.h"

namespace fdpt {

namespace {

// Every output of the program goes through the dialogue's writer, which waits for a full pipe
// even when its other end made it non-blocking: what is written is written whole.
void writeToStderr(const std::string& text) {
  try {
    writeAllOrThrow(STDERR_FILENO, text.data(), text.size());
  } catch (const OutputClosed&) {
  } catch (const OutputFailed&) {
    // Nowhere is left to say it.
  }
}

void sayOnStderr(const std::string& line) { writeToStderr(line + "\n"); }

// Text for stdout outside the dialogue (--help, --version, the listing); a failed write is an
// error, a reader that went away is not.
int writeAll(const std::string& text) {
  try {
    writeAllOrThrow(STDOUT_FILENO, text.data(), text.size());
  } catch (const OutputClosed&) {
    return 0;
  } catch (const OutputFailed& failure) {
    sayOnStderr(std::string("fdpt: cannot write to standard output: ") + std::strerror(failure.error));
    return 1;
  }
  return 0;
}

int videoModeForWidth(int width) { return width == 40 ? 1 : 3; }

void runDialogueProgram(Console& console, MemorySource& memory) {
  runProgram(console, [&](Console& run) { runDialogue(run, memory); });
}

// Puts back the signal handlers of a stream run however it ends.
struct StreamSignals {
  StreamSignals() { installRunSignals(nullptr); }
  ~StreamSignals() { restoreRunSignals(); }
  StreamSignals(const StreamSignals&) = delete;
  StreamSignals& operator=(const StreamSignals&) = delete;
};

int runInStream(const Options& options, MemorySource& memory) {
  Console console;
  console.screen.videoMode = videoModeForWidth(options.width.value_or(80));
  StreamSignals signals;
  StreamRenderer renderer(console.screen, STDOUT_FILENO);
  StreamKeyboard keyboard(STDIN_FILENO);
  if (terminalEchoesAnswers(STDIN_FILENO, STDOUT_FILENO)) renderer.leaveEchoTo(keyboard);
  console.screen.listener = &renderer;
  console.keyboard = &keyboard;
  runDialogueProgram(console, memory);
  renderer.flush();
  return 0;
}

// The terminal must be checked before anything is drawn; a too small one is refused.
int runInTerminal(const Options& options, MemorySource& memory, const std::string& notice) {
  const std::optional<TerminalSize> size = terminalSize(STDOUT_FILENO);
  if (!size) {
    sayOnStderr("fdpt: cannot read the terminal's size; use --stream for plain text");
    return 1;
  }
  if (const auto problem = terminalSizeProblem(*size)) {
    sayOnStderr("fdpt: " + *problem);
    return 1;
  }
  if (options.width && *options.width > size->columns) {
    sayOnStderr("fdpt: --width " + std::to_string(*options.width) + " needs a terminal of " +
                std::to_string(*options.width) + " columns; this one has " + std::to_string(size->columns));
    return 1;
  }
  Console console;
  console.screen.videoMode = options.width ? videoModeForWidth(*options.width) : videoModeForTerminal(*size);
  {
    TerminalConsole terminal(console, STDIN_FILENO, STDOUT_FILENO);
    runDialogueProgram(console, memory);
    terminal.renderer.flush();
  }
  // Said again once the screen is given back, since the run's first clear wiped it away.
  if (!notice.empty()) sayOnStderr(notice);
  return 0;
}

int runWithMemory(const Options& options, const ChosenMemory& memory) {
  const bool terminal = !options.stream && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  try {
    if (terminal) return runInTerminal(options, *memory.source, memory.notice);
    return runInStream(options, *memory.source);
  } catch (const OutputClosed&) {
    return 0;
  } catch (const OutputFailed& failure) {
    sayOnStderr(std::string("fdpt: cannot write to standard output: ") + std::strerror(failure.error));
    return 1;
  } catch (const std::system_error& failure) {
    sayOnStderr(std::string("fdpt: cannot use the terminal: ") + failure.what());
    return 1;
  }
}

}  // namespace

int runFromCommandLine(int argc, const char* const* argv) {
  fillClosedStandardStreams();
  ignoreBrokenPipes();
  Options options;
  try {
    options = parseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    sayOnStderr(std::string("fdpt: ") + error.what());
    if (error.withUsage()) writeToStderr(usageText());
    return 2;
  }
  if (options.help) return writeAll(helpText());
  if (options.version) return writeAll(versionText());
  if (options.list) {
    ListingOutput listing;
    try {
      listing = listingOutput(options);
    } catch (const MemoryOpenError& error) {
      sayOnStderr(std::string("fdpt: ") + error.what());
      return 1;
    }
    if (!listing.notice.empty()) sayOnStderr(listing.notice);
    const int status = writeAll(listing.text);
    if (!listing.note.empty()) sayOnStderr("fdpt: " + listing.note);
    return status;
  }

  ChosenMemory memory;
  try {
    memory = openChosenMemory(options);
  } catch (const MemoryOpenError& error) {
    sayOnStderr(std::string("fdpt: ") + error.what());
    return 1;
  }
  if (!memory.notice.empty()) sayOnStderr(memory.notice);

  const int status = runWithMemory(options, memory);
  // Said once the dialogue is over, so that it never lands on its screen.
  if (const std::string note = memory.source->unreadableNote(); !note.empty()) sayOnStderr("fdpt: " + note);
  return status;
}

}  // namespace fdpt
