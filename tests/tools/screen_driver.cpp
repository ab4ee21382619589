// Runs the real console on the full-screen terminal: `screen_driver MODE STATE_DIR`.
//   wrap  writes 30 numbered lines, a line of glyphs, a 100-character line that wraps, then
//         asks for lines as echo does;
//   echo  asks "P" and writes each answer back between < and >, until the answer END.
// Into STATE_DIR it writes `pid` at start, and `model` (the screen model's 25 rows as UTF-8,
// then "cursor ROW COLUMN VISIBLE") at every key wait, so that a test can compare the terminal
// with the model. A terminal too small is refused with exit status 1 before anything is drawn.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "console/input.h"
#include "console/lifecycle.h"
#include "console/output.h"
#include "terminal/cp437.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_size.h"

namespace {

using namespace fdpt;

class ModelDumpingKeyboard final : public Keyboard {
 public:
  ModelDumpingKeyboard(Keyboard& keyboard, const Screen& screen, std::string path)
      : keyboard_(keyboard), screen_(screen), path_(std::move(path)) {}

  bool keyAvailable() override { return keyboard_.keyAvailable(); }
  Key readKey() override { return keyboard_.readKey(); }
  bool inputEnded() override { return keyboard_.inputEnded(); }
  void waitForKey() override {
    dump();
    keyboard_.waitForKey();
  }

 private:
  void dump() const {
    const std::string temporary = path_ + ".new";
    {
      std::ofstream out(temporary, std::ios::trunc);
      for (int row = 1; row <= screenRows; ++row) {
        for (char c : rowText(screen_, row)) out << glyphUtf8(static_cast<std::uint8_t>(c));
        out << '\n';
      }
      out << "cursor " << screen_.cursorRow << ' ' << screen_.cursorColumn << ' '
          << (screen_.cursorShape.visible ? 1 : 0) << '\n';
    }
    std::rename(temporary.c_str(), path_.c_str());
  }

  Keyboard& keyboard_;
  const Screen& screen_;
  std::string path_;
};

void writeWrapScreen(Console& console) {
  beginPrint(console);
  for (int line = 1; line <= 30; ++line) {
    printString(console, "LINE " + std::to_string(line));
    lineEnd(console);
  }
  // Codes that are control characters elsewhere, shown here as their glyphs.
  printString(console, "GLYPHS \x01\x02\x0b\x0e\x1b\x7f\xb0\xdb\xe1\xff.");
  lineEnd(console);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
  printString(console, hundred);
  lineEnd(console);
}

void echoAnswers(Console& console) {
  for (;;) {
    const std::string answer = inputString(console, "P");
    beginPrint(console);
    printString(console, "<" + answer + ">");
    lineEnd(console);
    if (answer == "END") return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: screen_driver wrap|echo STATE_DIR\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string stateDir = argv[2];
  std::ofstream(stateDir + "/pid") << ::getpid() << '\n';

  const std::optional<TerminalSize> size = terminalSize(STDOUT_FILENO);
  if (!size || !::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "screen_driver: the input and output must be a terminal\n");
    return 1;
  }
  if (const std::optional<std::string> problem = terminalSizeProblem(*size)) {
    std::fprintf(stderr, "screen_driver: %s\n", problem->c_str());
    return 1;
  }

  Console console;
  setVideoMode(console.screen, videoModeForTerminal(*size));
  TerminalConsole terminal(console, STDIN_FILENO, STDOUT_FILENO);
  ModelDumpingKeyboard keyboard(terminal.keyboard, console.screen, stateDir + "/model");
  console.keyboard = &keyboard;
  return runProgram(console, [&](Console& running) {
    if (mode == "wrap") writeWrapScreen(running);
    echoAnswers(running);
  });
}
