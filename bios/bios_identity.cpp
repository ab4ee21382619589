#include "bios/bios_identity.h"

#include <algorithm>
#include <array>

#include "firmware/bytes.h"

namespace fdpt {

namespace {

constexpr std::size_t longestLine = 80;
constexpr std::size_t dateLength = 8;
constexpr std::uint32_t startupJumpAddress = 0xFFFF0;
constexpr std::uint8_t farJump = 0xEA;

bool isPrintable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// MM/DD/YY with a month and a day that can be.
bool readsAsDate(std::string_view text) {
  if (text.size() != dateLength || text[2] != '/' || text[5] != '/') return false;
  for (const std::size_t at : {0u, 1u, 3u, 4u, 6u, 7u})
    if (!isDigit(text[at])) return false;
  const int month = (text[0] - '0') * 10 + (text[1] - '0');
  const int day = (text[3] - '0') * 10 + (text[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The part of `bytes` (from linear `start`) that lies in [from, to), or nothing.
std::span<const std::uint8_t> linearRange(std::span<const std::uint8_t> bytes, std::uint64_t start,
                                          std::uint64_t from, std::uint64_t to) {
  const std::uint64_t first = std::max(start, from);
  const std::uint64_t end = std::min<std::uint64_t>(start + bytes.size(), to);
  if (first >= end) return {};
  return bytes.subspan(static_cast<std::size_t>(first - start), static_cast<std::size_t>(end - first));
}

std::span<const std::uint8_t> runtimePart(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  return linearRange(bytes, start, runtimeSegmentStart, romEnd);
}

constexpr std::string_view biosWord = "BIOS";

// Where the word next lies in `text` from `from` on, or npos: the containers' signature search.
std::size_t nextBiosWord(std::string_view text, std::size_t from) {
  const std::size_t at = firmware::findFrom(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), from, biosWord);
  return at == text.size() ? std::string_view::npos : at;
}

// "BIOS" other than in "SMBIOS": the management tables that later BIOSes name in their messages
// ("... to add SMBIOS type 0 table") are not the BIOS's own name.
bool namesTheBios(std::string_view line) {
  for (std::size_t at = nextBiosWord(line, 0); at != std::string_view::npos; at = nextBiosWord(line, at + 1))
    if (at < 2 || line.substr(at - 2, 2) != "SM") return true;
  return false;
}

// The date and the model byte, without the name.
BiosIdentity dateAndModel(std::span<const std::uint8_t> bytes, std::uint32_t start) {
  BiosIdentity identity;
  const auto date = linearRange(bytes, start, biosDateAddress, biosDateAddress + dateLength);
  if (date.size() == dateLength) {
    const std::string text(date.begin(), date.end());
    if (readsAsDate(text)) identity.date = text;
  }
  const auto jump = linearRange(bytes, start, startupJumpAddress, startupJumpAddress + 1);
  const auto model = linearRange(bytes, start, modelByteAddress, modelByteAddress + 1);
  if (!model.empty() && ((!jump.empty() && jump[0] == farJump) || identity.date)) identity.model = model[0];
  return identity;
}

}  // namespace

std::optional<std::string_view> modelName(std::uint8_t model) {
  struct Model {
    std::uint8_t byte;
    std::string_view name;
  };
  static constexpr std::array<Model, 8> names{{
      {0xFF, "PC"},
      {0xFE, "XT"},
      {0xFD, "PCjr"},
      {0xFC, "AT"},
      {0xFB, "XT"},
      {0xFA, "PS/2 Model 30"},
      {0xF9, "Convertible"},
      {0xF8, "PS/2 Model 80"},
  }};
  for (const Model& known : names)
    if (known.byte == model) return known.name;
  return std::nullopt;
}

std::optional<std::string> biosNameLine(std::span<const std::uint8_t> bytes) {
  // Only a run with the word in it can be the line: the word is found by a byte search and the
  // run around it read then, each run once, so that the bytes between are passed at that speed.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t at = nextBiosWord(text, 0); at != std::string_view::npos;) {
    std::size_t first = at;
    while (first > 0 && isPrintable(bytes[first - 1])) --first;
    std::size_t end = at + biosWord.size();
    while (end < bytes.size() && isPrintable(bytes[end])) ++end;
    std::string_view line = text.substr(first, end - first);
    line = line.substr(line.find_first_not_of(' '));
    line = line.substr(0, line.find_last_not_of(' ') + 1);
    if (line.size() <= longestLine && namesTheBios(line) && line.find(' ') != std::string_view::npos)
      return std::string(line);
    at = nextBiosWord(text, end);
  }
  return std::nullopt;
}

BiosIdentity identifyBios(std::span<const std::uint8_t> bytes, std::uint32_t start) {
  BiosIdentity identity = dateAndModel(bytes, start);
  identity.name = biosNameLine(runtimePart(bytes, start));
  return identity;
}

BiosIdentity identifyRom(const RomImage& rom, const std::vector<firmware::FirmwareModule>& modules) {
  BiosIdentity identity = dateAndModel(rom.window(), rom.start());
  // A packed runtime first: the raw bytes and a stored module there may be a boot block.
  for (const bool packed : {true, false})
    for (const firmware::FirmwareModule& module : modules)
      if (module.loadAddress && (module.compression != firmware::Compression::stored) == packed)
        if (auto name = biosNameLine(runtimePart(module.bytes, *module.loadAddress))) {
          identity.name = std::move(name);
          return identity;
        }
  identity.name = biosNameLine(runtimePart(rom.window(), rom.start()));
  return identity;
}

BiosIdentity identifyMemory(MemorySource& memory) {
  std::vector<std::uint8_t> segment(romEnd - runtimeSegmentStart);
  memory.readLinear(runtimeSegmentStart, segment);
  return identifyBios(segment, runtimeSegmentStart);
}

}  // namespace fdpt
