#include "app/run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "app/chip_pairs.h"
#include "app/collection.h"
#include "app/command_line.h"
#include "app/listing_output.h"
#include "app/messages.h"
#include "app/ordered_run.h"
#include "app/progress_line.h"
#include "app/source.h"
#include "app/standard_streams.h"
#include "bios/disk_image.h"
#include "bios/image_files.h"
#include "console/lifecycle.h"
#include "report/dialogue.h"
#include "terminal/output_buffer.h"
#include "terminal/signals.h"
#include "terminal/stream_console.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_size.h"

namespace fdpt {

namespace {

// Standard output refused a write: said once, in one line.
void sayWriteFailed(const OutputFailed& failure) {
  sayMessage(std::string("cannot write to standard output: ") + std::strerror(failure.error));
}

// Text for stdout outside the dialogue (--help, --version, the listing); a failed write is an
// error, a reader that went away is not.
int writeToStdout(const std::string& text) {
  try {
    writeAllOrThrow(STDOUT_FILENO, text.data(), text.size());
  } catch (const OutputClosed&) {
    return 0;
  } catch (const OutputFailed& failure) {
    sayWriteFailed(failure);
    return 1;
  }
  return 0;
}

// The listing's lines on their way to standard output. Where that is no terminal (a pipe, a
// file), they are kept back into blocks of a pipe's size, so that a reader at the other end of
// a pipe is woken once a block rather than once a file and the two do not take turns on a CPU
// for every file; a block goes out before any message, whenever the run waits for its workers,
// and at the end.
class ListingLines {
 public:
  explicit ListingLines(ProgressLine& progress)
      : progress_(progress), inBlocks_(::isatty(STDOUT_FILENO) != 1) {}

  void add(const std::string& text) {
    kept_ += text;
    if (!inBlocks_ || kept_.size() >= blockSize) flush();
  }

  void flush() {
    if (kept_.empty()) return;
    progress_.eraseBeforeOutput();
    writeAllOrThrow(STDOUT_FILENO, kept_.data(), kept_.size());
    kept_.clear();
  }

 private:
  static constexpr std::size_t blockSize = 64 * 1024;
  ProgressLine& progress_;
  bool inBlocks_;
  std::string kept_;
};

// The files and folders of the command line, listed file by file as they are done.
int listCollection(Options options) {
  if (!options.fitImage.empty()) {
    try {
      options.fit = diskFromImageFile(options.fitImage);
    } catch (const MemoryOpenError& error) {
      sayMessage(error.what());
      return 1;
    }
  }
  ProgressLine progress;
  ListingLines lines(progress);
  int status = 0;
  try {
    listCollectionInOrder(
        options.paths, options, allowedCpus(),
        [&](const CollectionEntry& entry) {
          lines.add(entry.out);
          if (!entry.message.empty()) {
            lines.flush();
            progress.erase();
            sayMessage(entry.message);
            status = 1;
          }
          if (!entry.note.empty()) {
            lines.flush();
            progress.erase();
            sayMessage(entry.note);
          }
        },
        [&](std::size_t done, std::size_t found) { progress.show(done, found); }, std::nullopt,
        [&] { lines.flush(); });
    lines.flush();
  } catch (const OutputClosed&) {
    return status;
  } catch (const OutputFailed& failure) {
    progress.erase();
    sayWriteFailed(failure);
    return 1;
  } catch (...) {
    // The run failed otherwise (out of memory): the lines of the files done still go out.
    try {
      lines.flush();
    } catch (const OutputClosed&) {
    } catch (const OutputFailed&) {
    }
    throw;
  }
  return status;
}

void runDialogueProgram(Console& console, MemorySource& memory) {
  runProgram(console, [&](Console& run) { runDialogue(run, memory); });
}

int runInStream(const Options& options, MemorySource& memory) {
  Console console;
  console.screen.videoMode = videoModeForWidth(options.width.value_or(80));
  StreamConsole stream(console, STDIN_FILENO, STDOUT_FILENO);
  runDialogueProgram(console, memory);
  // Flushed by hand so that a failed write throws here, inside runWithMemory's try block, and
  // still decides the status.
  stream.renderer.flush();
  return 0;
}

// The terminal must be checked before anything is drawn; a too small one is refused.
int runInTerminal(const Options& options, MemorySource& memory, const std::string& notice) {
  const std::optional<TerminalSize> size = terminalSize(STDOUT_FILENO);
  if (!size) {
    sayMessage("cannot read the terminal's size; use --stream for plain text");
    return 1;
  }
  if (const auto problem = terminalSizeProblem(*size)) {
    sayMessage(*problem);
    return 1;
  }
  // Without --width the mode follows the terminal's size. With it the terminal must be wide
  // enough: 80 asked of 60 columns ends with status 1.
  if (options.width && *options.width > size->columns) {
    sayMessage("--width " + std::to_string(*options.width) + " needs a terminal of " +
               std::to_string(*options.width) + " columns; this one has " + std::to_string(size->columns));
    return 1;
  }
  Console console;
  console.screen.videoMode = options.width ? videoModeForWidth(*options.width) : videoModeForTerminal(*size);
  {
    // The inner block destroys this object before the notice is said. On an exception it is
    // destroyed during unwinding, thus before runWithMemory's handlers write their message.
    TerminalConsole terminal(console, STDIN_FILENO, STDOUT_FILENO);
    runDialogueProgram(console, memory);
    terminal.renderer.flush();
  }
  // Said again once the screen is given back, since the run's first clear wiped it away.
  if (!notice.empty()) sayMessage(notice);
  return 0;
}

int runWithMemory(const Options& options, const DialogueMemory& memory) {
  const bool terminal = !options.stream && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  try {
    if (terminal) return runInTerminal(options, *memory.source, memory.notice);
    return runInStream(options, *memory.source);
  } catch (const OutputClosed&) {
    return 0;
  } catch (const OutputFailed& failure) {
    sayWriteFailed(failure);
    return 1;
  } catch (const std::system_error& failure) {
    sayMessage(std::string("cannot use the terminal: ") + failure.what());
    return 1;
  }
}

int runWithOptions(const Options& options) {
  if (options.help) return writeToStdout(helpText());
  if (options.version) return writeToStdout(versionText());
  if (!options.oddPath.empty())
    if (const std::string why = notAChipPair(options.path, options.oddPath); !why.empty()) {
      sayMessage(why);
      return 2;
    }
  if (!options.paths.empty()) return listCollection(options);
  if (options.list) {
    ListingOutput listing;
    try {
      listing = listingOutput(options);
    } catch (const MemoryOpenError& error) {
      sayMessage(error.what());
      return 1;
    }
    if (!listing.notice.empty()) sayMessage(listing.notice);
    const int status = writeToStdout(listing.text);
    if (!listing.note.empty()) sayMessage(listing.note);
    if (!listing.failure.empty()) {
      sayMessage(listing.failure);
      return 1;
    }
    return status;
  }

  DialogueMemory memory;
  try {
    memory = openDialogueMemory(options);
  } catch (const MemoryOpenError& error) {
    sayMessage(error.what());
    return 1;
  }
  if (!memory.notice.empty()) sayMessage(memory.notice);

  const int status = runWithMemory(options, memory);
  // Said once the dialogue is over, so that it never lands on its screen.
  if (const std::string note = memory.source->unreadableNote(); !note.empty()) sayMessage(note);
  return status;
}

}  // namespace

// Memory that runs out is one line, wherever it happens: the run's objects are unwound on the
// way here, so the terminal is given back and what the message needs is free again.
int runFromCommandLine(int argc, const char* const* argv) {
  fillClosedStandardStreams();
  ignoreBrokenPipes();
  Options options;
  try {
    options = parseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    sayMessage(error.what());
    writeToStderr(usageErrorHint);
    return 2;
  } catch (const std::bad_alloc&) {
    sayMessage(outOfMemoryText(""));
    return 1;
  }
  try {
    return runWithOptions(options);
  } catch (const std::bad_alloc&) {
    sayMessage(outOfMemoryText(options.paths.empty() ? options.path : ""));
    return 1;
  }
}

}  // namespace fdpt
