#pragma once
// The command line: which memory is read, and whether it goes to the dialogue (with its line
// width and renderer) or to the one-shot listing.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bios/disk_fit.h"
#include "bios/drive_entry.h"
#include "bios/memory.h"
#include "bios/source_kind.h"

namespace fdpt {

struct Options {
  SourceKind memory = SourceKind::builtInAt;
  std::string path;                   // of --memory or --rom
  std::string oddPath;                // --rom-odd, with --rom only
  std::vector<std::string> paths;     // files and folders to list, each as --rom would read it
  std::optional<std::uint16_t> base;  // --base, with --rom only
  std::optional<FarAddress> table;    // --table, with --rom, or --memory in a listing
  std::optional<int> width;           // 40 or 80
  bool stream = false;
  bool list = false;  // --list, or --json
  bool json = false;
  bool summary = false;                  // --summary: one line a file, implies --list
  EntryLayout layout = EntryLayout::at;  // of the listing
  std::optional<DiskToFit> fit;          // --fit, with --list
  std::string fitImage;                  // --fit-image, with --list
  bool help = false;
  bool version = false;
};

// A command line that cannot be understood: its one line on stderr, then where to read how
// (usageErrorHint), exit status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// Every option at most once; `--` ends the options. Operands are files and folders to list,
// with --list only.
Options parseCommandLine(int argc, const char* const* argv);
// "SEG:OFF" in hexadecimal, one to four digits each.
std::optional<FarAddress> parseFarAddress(const std::string& text);
// A segment (paragraph) in hexadecimal, one to four digits, as C800, C800h or 0xC800.
std::optional<std::uint16_t> parseSegment(const std::string& text);

std::string usageText();  // lines under 80 columns, each ending in a newline
// The line after a usage error's own.
inline constexpr const char* usageErrorHint = "Try 'fdpt --help'.\n";
std::string helpText();
std::string versionText();

}  // namespace fdpt
