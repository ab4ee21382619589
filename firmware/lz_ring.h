#pragma once
// The ring the LZSS and LZARI decoders of BCP images copy from: 4096 bytes filled with spaces,
// each decoded byte written at the next place, so that a match reaching before the output reads
// the spaces it was packed against.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fdpt::firmware {

class LzRing {
 public:
  static constexpr std::size_t size = 4096;

  // Writing starts `longestMatch` bytes before the end, where each encoder starts it.
  explicit LzRing(std::size_t longestMatch) : write_(size - longestMatch) { bytes_.fill(0x20); }

  std::uint8_t at(std::size_t position) const { return bytes_[position % size]; }
  std::size_t writePosition() const { return write_; }

  // `byte` to the output and the ring.
  void emit(std::vector<std::uint8_t>& out, std::uint8_t byte) {
    out.push_back(byte);
    bytes_[write_] = byte;
    write_ = (write_ + 1) % size;
  }

 private:
  std::array<std::uint8_t, size> bytes_;
  std::size_t write_;
};

}  // namespace fdpt::firmware
