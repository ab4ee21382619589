// The dialogue page's entry: the program's dialogue on the page's screen and keyboard, for the
// memory the command line names (a built-in machine, or a file the page has written into its
// file system).
#include <emscripten.h>

#include <string>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/source.h"
#include "bios/image_files.h"
#include "console/lifecycle.h"
#include "report/dialogue.h"
#include "terminal/cp437.h"
#include "web/arguments.h"
#include "web/web_keyboard.h"
#include "web/web_screen.h"

namespace {

std::string dialogueMessage;  // what stderr would show before the run, or why it cannot start

}  // namespace

// Runs the dialogue for the command line `arguments` (words each ended by a zero byte) until
// it ends, waiting for the page's key events; returns 0 after a run, 1 when the memory cannot
// be used, 2 for a bad command line, with the line stderr would show at fdptDialogueMessage.
extern "C" EMSCRIPTEN_KEEPALIVE int fdptDialogue(const char* arguments, int size) {
  using namespace fdpt;
  dialogueMessage.clear();
  const PageArguments words = pageArguments(arguments, size);
  Options options;
  DialogueMemory memory;
  try {
    options = parseCommandLine(static_cast<int>(words.argv.size()), words.argv.data());
    memory = openDialogueMemory(options);
  } catch (const UsageError& error) {
    dialogueMessage = messageText(error.what());
    return 2;
  } catch (const MemoryOpenError& error) {
    dialogueMessage = messageText(error.what());
    return 1;
  }
  if (!memory.notice.empty()) dialogueMessage = messageText(memory.notice);

  Console console;
  console.screen.videoMode = videoModeForWidth(options.width.value_or(80));
  WebScreen screen(console.screen);
  WebKeyboard keyboard;
  console.screen.listener = &screen;
  console.keyboard = &keyboard;
  runProgram(console, [&](Console& run) { runDialogue(run, *memory.source); });
  screen.draw();
  return 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptDialogueMessage() { return dialogueMessage.c_str(); }

// The code point the screen shows for a cell code, as the terminal renderer writes it.
extern "C" EMSCRIPTEN_KEEPALIVE int fdptGlyph(int code) {
  return static_cast<int>(fdpt::glyphCodePoint(static_cast<std::uint8_t>(code)));
}
