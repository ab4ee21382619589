#pragma once
// Real-mode addressing and the one way the report reads memory.
#include <cstdint>

namespace fdpt {

struct FarAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint32_t linear() const { return std::uint32_t{segment} * 16u + offset; }  // 0..10FFEF
  friend bool operator==(const FarAddress&, const FarAddress&) = default;
};

class MemorySource {
 public:
  virtual ~MemorySource() = default;
  virtual std::uint8_t readByte(FarAddress address) = 0;
};

}  // namespace fdpt
