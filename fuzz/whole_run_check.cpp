#include "fuzz/whole_run_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bios/machines.h"
#include "console/console.h"
#include "console/lifecycle.h"
#include "console/screen.h"
#include "fuzz/fuzz_check.h"
#include "report/dialogue.h"
#include "terminal/stream.h"
#include "tests/support/scripted_keyboard.h"

namespace fdpt::fuzz {

namespace {

// The fuzz bytes repeated over the whole address space; an empty image is an empty bus.
class RepeatedMemory final : public MemorySource {
 public:
  explicit RepeatedMemory(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint8_t readByte(FarAddress address) override {
    if (bytes_.empty()) return 0xFF;
    return bytes_[address.linear() % bytes_.size()];
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::uint32_t linearOf(const std::vector<std::uint8_t>& vector) {
  const FarAddress pointer{static_cast<std::uint16_t>(vector[0] | vector[1] << 8),
                           static_cast<std::uint16_t>(vector[2] | vector[3] << 8)};
  return pointer.linear();
}

// Which memory the run reads, chosen by bits 1 and 2 of the first byte.
std::unique_ptr<MemorySource> chooseMemory(std::uint8_t choice, std::vector<std::uint8_t> bytes) {
  switch ((choice >> 1) & 3) {
    case 0:
      return std::make_unique<RepeatedMemory>(std::move(bytes));
    case 1: {
      // The built-in AT with its table overwritten from entry 1 on.
      auto memory = std::make_unique<SparseMemory>(builtInAtMachine());
      memory->place(builtInAtTable.linear(), std::move(bytes));
      return memory;
    }
    case 2: {
      auto memory = std::make_unique<SparseMemory>(builtInXtMachine());
      memory->place(builtInXtTable.linear(), std::move(bytes));
      return memory;
    }
    default: {
      // Interrupts 41h and 46h from the first 8 bytes, the rest where 41h points.
      auto memory = std::make_unique<SparseMemory>((choice & 8) != 0);
      bytes.resize(std::max<std::size_t>(bytes.size(), 8), 0);
      memory->place(0x41 * 4, {bytes.begin(), bytes.begin() + 4});
      memory->place(0x46 * 4, {bytes.begin() + 4, bytes.begin() + 8});
      memory->place(linearOf(bytes), {bytes.begin() + 8, bytes.end()});
      return memory;
    }
  }
}

// Byte 0 and the next byte are an extended key; CR and LF are Enter; any other byte is the
// key of that character.
test::ScriptedKeyboard keysOf(ByteReader& input) {
  test::ScriptedKeyboard keyboard;
  for (std::size_t n = 0; n < wholeRunMaxKeys && !input.atEnd(); ++n) {
    const std::uint8_t byte = input.take();
    if (byte == 0)
      keyboard.press(keys::extended(input.take()));
    else if (byte == '\r' || byte == '\n')
      keyboard.press(keys::enter);
    else
      keyboard.press(keys::character(byte));
  }
  return keyboard;
}

int discardedOutput() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

void checkWholeRun(const std::uint8_t* data, std::size_t size) {
  ByteReader input{data, size};
  const std::uint8_t choice = input.take();
  std::vector<std::uint8_t> bytes(input.take());
  for (std::uint8_t& byte : bytes) byte = input.take();
  std::unique_ptr<MemorySource> memory = chooseMemory(choice, std::move(bytes));
  test::ScriptedKeyboard keyboard = keysOf(input);

  FUZZ_REQUIRE(discardedOutput() >= 0, "cannot open /dev/null");
  Console console;
  console.screen.videoMode = (choice & 1) != 0 ? 1 : 3;
  StreamRenderer renderer(console.screen, discardedOutput());
  console.screen.listener = &renderer;
  console.keyboard = &keyboard;
  takeBreak();

  const int status = runProgram(console, [&](Console& run) { runDialogue(run, *memory); });
  renderer.flush();

  FUZZ_REQUIRE(status == 0, "exit status " + std::to_string(status));
  const Screen& s = console.screen;
  FUZZ_REQUIRE(
      s.cursorRow >= 1 && s.cursorRow <= textRows && s.cursorColumn >= 1 && s.cursorColumn <= s.lineWidth,
      "cursor at " + std::to_string(s.cursorRow) + "," + std::to_string(s.cursorColumn));
  for (int column = 1; column <= maxLineWidth; ++column)
    FUZZ_REQUIRE(cellAt(s, screenRows, column) == blankCode, "row 25 written");
}

}  // namespace fdpt::fuzz
