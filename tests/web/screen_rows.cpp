// The screen model after a dialogue on a built-in machine or a memory image, for comparing the
// page's screen with it: `screen_rows at|xt|IMAGE WIDTH KEYS [break]`. KEYS is a file of stream
// input (each byte a key, "\n" Enter); with `break`, the break key follows the last of them.
// Prints the screen's rows (all of them) as UTF-8 glyphs, then "cursor ROW COLUMN VISIBLE".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bios/image_files.h"
#include "bios/machines.h"
#include "console/lifecycle.h"
#include "report/dialogue.h"
#include "terminal/cp437.h"

namespace {

using namespace fdpt;

class KeysThenBreak final : public Keyboard {
 public:
  KeysThenBreak(std::string keys, bool withBreak) : keys_(std::move(keys)), break_(withBreak) {}
  bool keyAvailable() override { return next_ < keys_.size(); }
  Key readKey() override {
    const auto c = static_cast<std::uint8_t>(keys_[next_++]);
    return c == '\n' ? keys::enter : keys::character(c);
  }
  bool inputEnded() override { return !break_ && !keyAvailable(); }
  void waitForKey() override { requestBreak(); }

 private:
  std::string keys_;
  std::size_t next_ = 0;
  bool break_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: screen_rows at|xt|IMAGE WIDTH KEYS [break]\n");
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  KeysThenBreak keyboard(std::string(std::istreambuf_iterator<char>(in), {}), argc == 5);
  const std::string source = argv[1];
  std::unique_ptr<MemorySource> memory;
  if (source == "at" || source == "xt")
    memory = std::make_unique<SparseMemory>(source == "xt" ? builtInXtMachine() : builtInAtMachine());
  else
    memory = std::make_unique<ImageFileMemory>(source);
  Console console;
  console.screen.videoMode = std::string(argv[2]) == "40" ? 1 : 3;
  console.keyboard = &keyboard;
  runProgram(console, [&](Console& run) { runDialogue(run, *memory); });
  for (int row = 1; row <= screenRows; ++row) {
    std::string line;
    for (const char c : rowText(console.screen, row)) line += glyphUtf8(static_cast<std::uint8_t>(c));
    std::printf("%s\n", line.c_str());
  }
  std::printf("cursor %d %d %d\n", console.screen.cursorRow, console.screen.cursorColumn,
              console.screen.cursorShape.visible ? 1 : 0);
  return 0;
}
