/*
 * Turns argv into an Options or throws UsageError, and holds the usage, help and version texts.
 * parseCommandLine has collectOptions split the arguments into a map of values, keyed by long
 * option name, and a list of operands. It then checks the map as a whole, so options may come in
 * any order. chooseSource, the width and layout steps and chooseFit each read the map and fill in
 * their part of Options. Later steps rely on earlier ones: options.list must be known before
 * chooseSource runs, and options.memory before the default layout is picked.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string_view>
#include <vector>

#include "bios/rom.h"
#include "fdpt_version.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

// One row of knownOptions. The name is also the key collectOptions stores the option under, so the
// given.count and given.at calls below must spell it exactly as the table does.
struct OptionName {
  std::string_view name;
  std::string_view shortName;  // empty when there is none
  // Decides whether collectOptions consumes a value, from after the = or from the next argument,
  // or refuses one.
  bool takesValue;
};

// Every option the program knows, named once.
constexpr std::array<OptionName, 16> knownOptions{{
    {"--machine", "", true},
    {"--memory", "", true},
    {"--rom", "", true},
    {"--rom-odd", "", true},
    {"--base", "", true},
    {"--table", "", true},
    {"--list", "", false},
    {"--json", "", false},
    {"--summary", "", false},
    {"--layout", "", true},
    {"--fit", "", true},
    {"--fit-image", "", true},
    {"--width", "", true},
    {"--stream", "", false},
    {"--help", "-h", false},
    {"--version", "-V", false},
}};

// An argument in a message: between single quotes, and with its controls escaped where it has
// any, as file names are, so that the message stays one line.
std::string quoted(std::string_view text) {
  // Equal texts mean that nothing was escaped, and only then are single quotes added here;
  // otherwise the name is returned as fileNameInMessage gives it.
  const std::string shown = fileNameInMessage(text);
  return shown == text ? "'" + shown + "'" : shown;
}

// Matches a whole argument against the long and short names, so --help and -h give the same row.
// The pointer leads into the constant table and stays valid; null means unknown.
const OptionName* findOption(std::string_view argument) {
  for (const OptionName& option : knownOptions)
    if (argument == option.name || (!option.shortName.empty() && argument == option.shortName))
      return &option;
  return nullptr;
}

// The edits (a letter put in, left out, changed, or two swapped) that make `a` of `b`.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: two back, one back and this one.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  // Row zero: from nothing, the first j letters of b take j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The first i letters of a against nothing take i deletions.
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of dropping a letter of a, putting in a letter of b, and keeping or changing
      // the last letter.
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours swapped count as one edit, which needs the row two back: --jsno is 1 from
      // --json, where two changes would make 2. The test i > 1 also keeps before from being read
      // until it holds a computed row.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the rows without copying: last becomes before, the row just filled becomes last, and
    // the oldest is overwritten next.
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

// The one long option an unknown `name` was probably meant to be: one it starts, else the
// nearest a slip of a key or two away; none where two are as likely.
const OptionName* closeOption(std::string_view name) {
  // Fewer than two characters after the dashes are too few to guess from, and a name with a single
  // dash gets no suggestion.
  if (name.rfind("--", 0) != 0 || name.size() < 4) return nullptr;
  std::vector<const OptionName*> close;
  // --sum starts only --summary, so that is the guess; --fi starts both --fit and --fit-image, so
  // two candidates remain and nothing is suggested.
  for (const OptionName& option : knownOptions)
    if (option.name.rfind(name, 0) == 0) close.push_back(&option);
  if (close.empty()) {
    std::size_t nearest = name.size() < 6 ? 1 : 2;  // the most edits that still look like a slip
    for (const OptionName& option : knownOptions) {
      const std::size_t distance = editDistance(name, option.name);
      // A nearer option drops the farther ones collected so far, and an equally near one joins
      // them. For --lits the limit starts at 2; --list, at distance 1, lowers it to 1, and --fit,
      // at 2, is then too far.
      if (distance < nearest) close.clear();
      if (distance <= nearest) {
        nearest = distance;
        close.push_back(&option);
      }
    }
  }
  return close.size() == 1 ? close.front() : nullptr;
}

// The message shows the whole argument, value included, but the guess is made from the name alone,
// so --lits=x still suggests --list.
std::string unknownOption(std::string_view argument, std::string_view name) {
  std::string message = "unknown option " + quoted(argument);
  if (const OptionName* meant = closeOption(name))
    message += "; did you mean " + std::string(meant->name) + "?";
  return message;
}

// The options as given, by name, with their values ("" for a flag); "--name value" and
// "--name=value" alike. A repeated option, an unknown one and any operand are usage errors.
std::map<std::string_view, std::string> collectOptions(int argc, const char* const* argv,
                                                       std::vector<std::string>& operands) {
  // The keys are views of the names in knownOptions, which live as long as the program; the values
  // are copies.
  std::map<std::string_view, std::string> given;
  bool optionsEnded = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    // Only the first -- ends the options; a second one is an operand like everything else after
    // the first.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-" && !optionsEnded)
      throw UsageError("unexpected argument " + quoted(argument) +
                       " (files are named with --memory or --rom)");
    // An empty argument is kept as an operand, so that parseCommandLine can refuse it; testing for
    // it first also keeps argument[0] in bounds.
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      operands.emplace_back(argument);
      continue;
    }
    // Only the first = splits, so a value may hold one itself: --rom=a=b names the file a=b.
    // Without any, substr takes npos as the end and the name is the whole argument.
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    // Only a long option can be joined to a value by =. Anything else is looked up whole, so -h=1
    // is unknown.
    const OptionName* option = argument.rfind("--", 0) == 0 ? findOption(name) : findOption(argument);
    if (option == nullptr) throw UsageError(unknownOption(argument, name));
    std::string value;
    if (option->takesValue) {
      // The next argument is taken as the value whatever it looks like: --rom --list names a file
      // called --list. An empty value passes here and is left to the step that uses the option.
      if (equals != std::string_view::npos)
        value = argument.substr(equals + 1);
      else if (index + 1 < argc)
        value = argv[++index];
      else
        throw UsageError("option " + std::string(option->name) + " needs a value");
    } else if (equals != std::string_view::npos && argument.rfind("--", 0) == 0) {
      throw UsageError("option " + std::string(option->name) + " takes no value");
    }
    // emplace keeps the first value and reports false when the name is already there. -h and
    // --help share one key, so giving both counts as a repeat.
    if (!given.emplace(option->name, std::move(value)).second)
      throw UsageError("option " + std::string(option->name) + " is given more than once");
  }
  return given;
}

// Gives 0 to 15, or -1 for any other character, which the caller must test for before using the
// result as a digit.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts one to four hexadecimal digits and nothing else: no sign, blank, prefix or suffix. Four
// digits at most keep the value within 16 bits, so the final cast loses nothing. E401 builds up as
// 14, 228, 3648, 58369.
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

std::string lowerCase(std::string text) {
  // tolower is undefined for negative values other than EOF, and a byte above 127 can be negative
  // as a plain char, hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A value from a fixed set, in any case, or a usage error naming the set.
template <class T>
T oneOf(std::string_view option, const std::string& value,
        std::initializer_list<std::pair<std::string_view, T>> choices, std::string_view said) {
  // Only the value is lowered, so the choices must be written in lower case. The error quotes the
  // value as typed.
  const std::string lower = lowerCase(value);
  for (const auto& [text, choice] : choices)
    if (lower == text) return choice;
  throw UsageError(std::string(option) + " takes " + std::string(said) + ", not " + quoted(value));
}

// Call this only for an option that was given: at would otherwise throw std::out_of_range, not a
// UsageError. An empty name can come from --rom= or from an empty argument.
std::string fileName(const std::map<std::string_view, std::string>& given, std::string_view option) {
  const std::string& name = given.at(option);
  if (name.empty()) throw UsageError("the file name of " + std::string(option) + " must not be empty");
  return name;
}

// Sets which memory is read and the options tied to that choice; with none of the three sources
// given, the built-in AT of a fresh Options stands.
void chooseSource(Options& options, const std::map<std::string_view, std::string>& given) {
  const int sources =
      static_cast<int>(given.count("--machine") + given.count("--memory") + given.count("--rom"));
  if (sources > 1) throw UsageError("only one of --machine, --memory and --rom may be given");
  if (given.count("--machine"))
    options.memory =
        oneOf<SourceKind>("--machine", given.at("--machine"),
                          {{"at", SourceKind::builtInAt}, {"xt", SourceKind::builtInXt}}, "at or xt");
  if (given.count("--memory")) {
    options.memory = SourceKind::memoryImage;
    options.path = fileName(given, "--memory");
  }
  if (given.count("--rom")) {
    options.memory = SourceKind::rom;
    options.path = fileName(given, "--rom");
  }
  // Read once the source is settled, since --rom-odd, --base and --table are all judged by it.
  const bool rom = options.memory == SourceKind::rom;
  if (given.count("--rom-odd")) {
    if (!rom) throw UsageError("--rom-odd goes with --rom");
    options.oddPath = fileName(given, "--rom-odd");
  }
  if (given.count("--base")) {
    if (!rom) throw UsageError("--base goes with --rom");
    options.base = parseSegment(given.at("--base"));
    // Text that is no segment must be ruled out before the comparison below uses the value. A
    // segment counts 16 bytes, so segment 0050 starts at 00500h, the byte right after 004FFh.
    if (!options.base)
      throw UsageError(
          "--base takes a segment in hexadecimal (1 to 4 digits, e.g. C800, C800h or 0xC800), not " +
          quoted(given.at("--base")));
    // The dialogue's memory holds its own vector table there, which the ROM would hide.
    if (*options.base < lowestRomSegment)
      throw UsageError("--base " + quoted(given.at("--base")) +
                       " would place the ROM over the interrupt vector table and BIOS data area "
                       "(00000h..004FFh); a ROM may start at segment 0050 or above");
  }
  if (given.count("--table")) {
    options.table = parseFarAddress(given.at("--table"));
    if (!options.table)
      throw UsageError("--table takes an address SEG:OFF in hexadecimal (e.g. F000:E401), not " +
                       quoted(given.at("--table")));
    // A memory image takes --table only in a listing, a ROM takes it in the dialogue too, and a
    // built-in machine is refused it by the next test.
    if (options.memory == SourceKind::memoryImage && !options.list)
      throw UsageError("--table with --memory goes with --list");
    if (options.memory != SourceKind::memoryImage && !rom)
      throw UsageError("--table goes with --rom, or with --memory and --list");
  }
}

// The disk --fit or --fit-image gives, whose types the listing finds.
void chooseFit(Options& options, const std::map<std::string_view, std::string>& given) {
  if (given.count("--fit") && given.count("--fit-image"))
    throw UsageError("only one of --fit and --fit-image may be given");
  if (given.count("--fit")) {
    // Lowered so that letters in the geometry may be in either case, while the message below
    // quotes the text as typed.
    options.fit = parseDiskGeometry(lowerCase(given.at("--fit")));
    if (!options.fit)
      throw UsageError("--fit takes " + std::string(acceptedGeometryForms) + ", not " +
                       quoted(given.at("--fit")));
  }
  if (given.count("--fit-image")) options.fitImage = fileName(given, "--fit-image");
}

}  // namespace

// Splits at the first colon; a second one lands in the offset and is refused there as no digit.
// F000:E401 gives segment F000h and offset E401h. Unlike parseSegment it strips nothing, so
// 0xF000:E401 is refused.
std::optional<FarAddress> parseFarAddress(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto segment = parseHexWord(std::string_view(text).substr(0, colon));
  const auto offset = parseHexWord(std::string_view(text).substr(colon + 1));
  if (!segment || !offset) return std::nullopt;
  return FarAddress{*segment, *offset};
}

// Strips a 0x prefix or an h suffix, not both: 0xC800h leaves C800h, five characters, which
// parseHexWord refuses. A bare 0x or h is left whole by the length tests and refused because x and
// h are no digits.
std::optional<std::uint16_t> parseSegment(const std::string& text) {
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.remove_prefix(2);
  else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H'))
    digits.remove_suffix(1);
  return parseHexWord(digits);
}

// Throws at the first rule broken, in the order of the steps below. --help and --version do not
// cut the checks short, so a bad option beside --help is still an error.
Options parseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> operands;
  const std::map<std::string_view, std::string> given = collectOptions(argc, argv, operands);
  Options options;
  options.help = given.count("--help") > 0;
  options.version = given.count("--version") > 0;
  options.json = given.count("--json") > 0;
  options.summary = given.count("--summary") > 0;
  // Each of these asks for the listing, which is all it can go with.
  options.list = options.json || options.summary || given.count("--list") || given.count("--fit") ||
                 given.count("--fit-image");
  options.stream = given.count("--stream") > 0;
  chooseSource(options, given);
  if (given.count("--width"))
    options.width = oneOf<int>("--width", given.at("--width"), {{"40", 40}, {"80", 80}}, "40 or 80");
  // Only the built-in XT defaults to the xt layout; a ROM or memory image that uses it needs
  // --layout xt.
  options.layout = options.memory == SourceKind::builtInXt ? EntryLayout::xt : EntryLayout::at;
  if (given.count("--layout")) {
    options.layout = oneOf<EntryLayout>("--layout", given.at("--layout"),
                                        {{"at", EntryLayout::at}, {"xt", EntryLayout::xt}}, "at or xt");
    if (!options.list) throw UsageError("--layout goes with --list");
  }
  chooseFit(options, given);
  // With both given the message names both; the next test handles just one and names that one.
  if (options.list && options.width && options.stream)
    throw UsageError("--width and --stream are for the dialogue, not for --list");
  if (options.list && (options.width || options.stream))
    throw UsageError(std::string(options.width ? "--width" : "--stream") +
                     " is for the dialogue, not for --list");
  if (!operands.empty()) {
    // Any option that implies a listing will do here: --json with a folder needs no --list.
    if (!options.list)
      throw UsageError("unexpected argument " + quoted(operands.front()) +
                       " (files are named with --memory or --rom)");
    // --rom-odd and --base need no mention, since chooseSource has already refused them without
    // --rom.
    if (given.count("--machine") || given.count("--memory") || given.count("--rom") || given.count("--table"))
      throw UsageError("files and folders to list go without --machine, --memory, --rom and --table");
    // These are the empty arguments that collectOptions passed on.
    for (const std::string& operand : operands)
      if (operand.empty()) throw UsageError("the name of a file or folder to list must not be empty");
    options.paths = std::move(operands);
  }
  return options;
}

// helpText begins with this text, so a change here shows in both. Nothing ties it to knownOptions:
// a new option must be added here by hand.
std::string usageText() {
  return "usage: fdpt [--machine at|xt | --memory FILE | ROM] [--width 40|80] [--stream]\n"
         "       fdpt --list [--json] [--summary] [--layout at|xt] [FIT] PATH...\n"
         "       fdpt --list [--json] [--summary] [--layout at|xt] [FIT]\n"
         "            [--machine at|xt | --memory FILE [--table SEG:OFF] | ROM]\n"
         "       fdpt --help | --version\n"
         "where ROM is --rom FILE [--rom-odd FILE] [--base SEG] [--table SEG:OFF]\n"
         "  and FIT is --fit CxHxS[+P] or --fit-image FILE\n";
}

// The defaults and rules described here are set by the code above and must be kept in step by
// hand, except the ROM size range, which romSizeRangeText supplies.
std::string helpText() {
  return usageText() +
         "\n"
         "Shows the fixed disk parameter table a PC BIOS keeps for its hard disks: where\n"
         "it lies (from interrupt vector 41h or 46h), its raw bytes, and what each entry\n"
         "means. The dialogue asks whether the machine is an AT (answer Y), which drive\n"
         "(0 or 1) and, on an AT, the drive type the vector designates, then pauses after\n"
         "each page. --list writes every drive and drive type at once, asking nothing.\n"
         "\n"
         "Memory to read (one of):\n"
         "  --machine at     the built-in simulated AT: drive types 1-14 at F000:E401,\n"
         "                   drive 0 is type 2, drive 1 type 9 (the default)\n"
         "  --machine xt     the built-in simulated XT: a fixed disk adapter's 4-entry\n"
         "                   table at C800:0256\n"
         "  --memory FILE    an image of the first megabyte of a machine's memory (byte A\n"
         "                   of the file is linear address A), or /dev/mem; read only\n"
         "  --rom FILE       a BIOS or adapter ROM dump or flash image, by default\n"
         "                   ending at FFFFFh (" +
         romSizeRangeText() +
         "), its compressed\n"
         "                   modules decoded; vectors 41h and 46h point at its table\n"
         "  --rom-odd FILE   with --rom: a two-chip dump, --rom the even bytes, this one\n"
         "                   the odd bytes\n"
         "  --base SEG       with --rom: the segment where the ROM starts, hexadecimal\n"
         "                   (C800, C800h or 0xC800; default C800 for an option ROM,\n"
         "                   else it ends at FFFFFh)\n"
         "  --table SEG:OFF  with --rom, or --memory and --list: the address of entry 1\n"
         "                   (entry 0 in the XT layout) in hexadecimal; else a scan\n"
         "                   finds the table\n"
         "\n"
         "Listing:\n"
         "  --list           every drive and drive type as plain text\n"
         "  --json           the same as one JSON object (implies --list)\n"
         "  --summary        one line a file (or pair): the table's address, its types,\n"
         "                   container and BIOS date, with FIT what fits (implies --list)\n"
         "  --layout at|xt   the entry layout (default xt with --machine xt, else at)\n"
         "  --fit CxHxS[+P]  the types a disk of this geometry fits (also C/H/S; +P its\n"
         "                   write precompensation cylinder): exact, or usable with\n"
         "                   fewer cylinders; marked in the table, summed up after it\n"
         "                   (implies --list)\n"
         "  --fit-image FILE\n"
         "                   the same for a disk image: its geometry from a VHD footer\n"
         "                   or the CHS addresses of its partition table, else its size\n"
         "  PATH...          with --list: files and folders (walked in name order), each\n"
         "                   file read as --rom reads it, on all cores; with --json one\n"
         "                   JSON object per line, with its \"file\"\n"
         "\n"
         "Dialogue:\n"
         "  --width 40|80    line width (default 80, or 40 on a terminal of 40 to 79\n"
         "                   columns)\n"
         "  --stream         plain text on stdout, answers from stdin (the default when\n"
         "                   stdin or stdout is not a terminal)\n"
         "\n"
         "  --help, -h       this text\n"
         "  --version, -V    the version\n"
         "Each option may be given once; -- ends the options. Values of --machine,\n"
         "--layout and --fit may be in any case.\n"
         "\n"
         "Keys: Enter ends an answer; Left, Right, End, Backspace, Del, Ins (insert\n"
         "mode), Esc (erase the line), Ctrl+End (erase to end), Tab. Ctrl+C is the break\n"
         "key and ends the run; in a terminal, Ctrl+Z suspends it (fg goes on).\n"
         "\n"
         "Exit status: 0 after every end of the dialogue and after a listing (whether or\n"
         "not a disk fits); 1 when the memory, a disk image or the terminal cannot be\n"
         "used, no table is found in a ROM, a file of a PATH list cannot be read, or\n"
         "output fails; 2 for a bad command line.\n";
}

std::string versionText() { return std::string("fdpt ") + FDPT_VERSION + "\n"; }

}  // namespace fdpt
