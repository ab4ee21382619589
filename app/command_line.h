#pragma once
// The command line: which memory the report reads, the line width and the renderer.
#include <optional>
#include <stdexcept>
#include <string>

#include "bios/memory.h"

namespace fdpt {

enum class MemoryChoice { builtInAt, builtInXt, imageFile, romFile };

struct Options {
  MemoryChoice memory = MemoryChoice::builtInAt;
  std::string path;                 // of --memory or --rom
  std::optional<FarAddress> table;  // --table, with --rom only
  std::optional<int> width;         // 40 or 80
  bool stream = false;
  bool help = false;
  bool version = false;
};

// A command line that cannot be understood: usage on stderr, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that is well placed but unusable (a --table that is no address): one line, status 1.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options parseCommandLine(int argc, const char* const* argv);
// "SEG:OFF" in hexadecimal, one to four digits each.
std::optional<FarAddress> parseFarAddress(const std::string& text);

std::string usageLine();
std::string helpText();
std::string versionText();

}  // namespace fdpt
