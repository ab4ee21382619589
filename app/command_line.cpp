#include "app/command_line.h"

#include <string_view>

namespace fdpt {

namespace {

// "--name value" or "--name=value"; advances `index` past what it takes.
std::optional<std::string> valueOf(std::string_view name, int argc, const char* const* argv,
                                   int& index) {
  const std::string_view argument = argv[index];
  if (argument == name) {
    if (index + 1 >= argc) throw UsageError("option " + std::string(name) + " needs a value");
    return std::string(argv[++index]);
  }
  if (argument.size() > name.size() && argument.substr(0, name.size()) == name &&
      argument[name.size()] == '=')
    return std::string(argument.substr(name.size() + 1));
  return std::nullopt;
}

void chooseMemory(Options& options, MemoryChoice choice, bool& chosen, std::string_view option) {
  if (chosen) throw UsageError("only one of --machine, --memory and --rom may be given (" +
                               std::string(option) + ")");
  chosen = true;
  options.memory = choice;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint16_t> parseHexWord(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<FarAddress> parseFarAddress(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto segment = parseHexWord(std::string_view(text).substr(0, colon));
  const auto offset = parseHexWord(std::string_view(text).substr(colon + 1));
  if (!segment || !offset) return std::nullopt;
  return FarAddress{*segment, *offset};
}

Options parseCommandLine(int argc, const char* const* argv) {
  Options options;
  bool memoryChosen = false;
  std::optional<std::string> tableText;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--stream") {
      options.stream = true;
    } else if (auto machine = valueOf("--machine", argc, argv, index)) {
      if (*machine != "at" && *machine != "xt")
        throw UsageError("--machine takes at or xt, not '" + *machine + "'");
      chooseMemory(options, *machine == "at" ? MemoryChoice::builtInAt : MemoryChoice::builtInXt,
                   memoryChosen, "--machine");
    } else if (auto memory = valueOf("--memory", argc, argv, index)) {
      chooseMemory(options, MemoryChoice::imageFile, memoryChosen, "--memory");
      options.path = *memory;
    } else if (auto rom = valueOf("--rom", argc, argv, index)) {
      chooseMemory(options, MemoryChoice::romFile, memoryChosen, "--rom");
      options.path = *rom;
    } else if (auto table = valueOf("--table", argc, argv, index)) {
      tableText = *table;
    } else if (auto width = valueOf("--width", argc, argv, index)) {
      if (*width != "40" && *width != "80")
        throw UsageError("--width takes 40 or 80, not '" + *width + "'");
      options.width = *width == "40" ? 40 : 80;
    } else {
      throw UsageError("unknown option '" + std::string(argument) + "'");
    }
  }
  if (options.path.empty() &&
      (options.memory == MemoryChoice::imageFile || options.memory == MemoryChoice::romFile))
    throw UsageError("the file name must not be empty");
  if (tableText) {
    if (options.memory != MemoryChoice::romFile) throw UsageError("--table goes with --rom");
    options.table = parseFarAddress(*tableText);
    if (!options.table)
      throw InputError("--table '" + *tableText +
                       "' is not an address SEG:OFF in hexadecimal, e.g. F000:E401");
  }
  return options;
}

std::string usageLine() {
  return "usage: fdpt [--machine at|xt | --memory FILE | --rom FILE [--table SEG:OFF]] "
         "[--width 40|80] [--stream] [--help] [--version]";
}

std::string helpText() {
  return usageLine() + "\n\n"
         "Shows the fixed disk parameter table a PC BIOS keeps for its hard disks: where the\n"
         "table lies (from interrupt vector 41h or 46h), its raw bytes, and what each entry means.\n"
         "The dialogue asks whether the machine is an AT (answer Y), which drive (0 or 1) and,\n"
         "on an AT, the drive type the vector designates, then pauses after each page.\n"
         "\n"
         "Memory to read (one of):\n"
         "  --machine at      the built-in simulated AT: drive types 1-14 at F000:E401,\n"
         "                    drive 0 is type 2, drive 1 type 9 (the default)\n"
         "  --machine xt      the built-in simulated XT: a fixed disk adapter's 4-entry table\n"
         "                    at C800:0256\n"
         "  --memory FILE     an image of the first megabyte of a machine's memory (byte A of\n"
         "                    the file is linear address A), or /dev/mem itself; read only\n"
         "  --rom FILE        a BIOS ROM dump (2 KiB to 256 KiB), mapped to end at FFFFFh;\n"
         "                    vectors 41h and 46h point at its drive table\n"
         "  --table SEG:OFF   with --rom: the address of entry 1 (hexadecimal); without it the\n"
         "                    ROM is scanned for a table\n"
         "\n"
         "Display:\n"
         "  --width 40|80     line width (default: 80, or 40 on a terminal of 40 to 79 columns)\n"
         "  --stream          plain text on stdout, answers from stdin (the default when stdin\n"
         "                    or stdout is not a terminal)\n"
         "  --help            this text\n"
         "  --version         the version\n"
         "\n"
         "Keys: Enter ends an answer; Left, Right, End, Backspace, Del, Ins (insert mode), Esc\n"
         "(erase the line), Ctrl+End (erase to end), Tab. Ctrl+C is the break key and ends the run.\n"
         "Exit status: 0 after every end of the dialogue, 1 when the memory or the terminal cannot\n"
         "be used or output fails, 2 for a bad command line.\n";
}

std::string versionText() { return std::string("fdpt ") + FDPT_VERSION + "\n"; }

}  // namespace fdpt
