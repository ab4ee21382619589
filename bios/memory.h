#pragma once
// Real-mode addressing and the one way the report reads memory.
#include <cstdint>
#include <span>
#include <string>

namespace fdpt {

struct FarAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint32_t linear() const { return std::uint32_t{segment} * 16u + offset; }  // 0..10FFEF
  friend bool operator==(const FarAddress&, const FarAddress&) = default;
};

constexpr std::uint32_t highestLinear = 0x10FFEF;     // FFFF:FFFF
constexpr std::uint32_t firstMegabyteEnd = 0x100000;  // where the ROM of a real-mode PC ends
constexpr std::uint8_t openBusByte = 0xFF;

// The interrupt vectors whose far pointers designate the drives' parameter entries.
struct DriveVector {
  int drive;
  int vector;
};
constexpr DriveVector driveVectors[] = {{0, 0x41}, {1, 0x46}};

// A far address of a linear address up to 10FFEFh: the segment of its paragraph, or FFFFh
// above FFFFFh, where no other segment reaches.
constexpr FarAddress farAddressOf(std::uint32_t linear) {
  if (linear >= 0xFFFF0) return FarAddress{0xFFFF, static_cast<std::uint16_t>(linear - 0xFFFF0)};
  return FarAddress{static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0xF)};
}

// SSSS:OOOO, four upper-case hexadecimal digits each, as every message and listing writes it:
// as a string, or into `out` (farAddressLength characters, no terminating zero).
constexpr int farAddressLength = 9;
void writeFarAddress(char* out, FarAddress address);
std::string farAddressText(FarAddress address);

class MemorySource {
 public:
  virtual ~MemorySource() = default;
  virtual std::uint8_t readByte(FarAddress address) = 0;

  // The bytes at consecutive linear addresses from `linear`; past 10FFEFh they read FFh. One
  // call for a whole range, which a file-backed source reads at once.
  virtual void readLinear(std::uint32_t linear, std::span<std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const std::uint64_t address = std::uint64_t{linear} + at;
      bytes[at] = address <= highestLinear ? readByte(farAddressOf(static_cast<std::uint32_t>(address)))
                                           : openBusByte;
    }
  }

  // Empty while every byte asked for could be had; else one line naming the file, each linear
  // range that could not be read, and why: said on stderr when the run ends.
  virtual std::string unreadableNote() const { return {}; }
};

}  // namespace fdpt
