#include "bios/entry_starts.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bios/drive_table.h"
#include "firmware/processor.h"

// Wider vectors where the processor has them, chosen when the program runs; the page's target
// and other processors have the 16 lanes that every compiler lowers to what it has.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#define FDPT_WIDE_LANES 1
#include <immintrin.h>
#endif

namespace fdpt {

namespace {

// Each way of testing `count` starts at once gives, for a field offset k, a mask of the starts j
// (from 0) whose entry's byte k (the byte at at + j + k) passes a test. The wide ways' vectors
// never leave their functions, which are built for their target: only the masks, words of a bit
// a lane, pass to the rules and the scan, built for any.

// 16 lanes in the vector type GCC and Clang share, which a target without vector units gets as
// plain byte operations; the mask is the lanes, FFh where the byte passed.
struct Lanes16 {
  typedef std::uint8_t Lanes __attribute__((vector_size(16)));
  using Mask = Lanes;
  static constexpr std::size_t count = 16;
  static Lanes load(const std::uint8_t* at, std::size_t offset) {
    Lanes lanes;
    std::memcpy(&lanes, at + offset, sizeof lanes);
    return lanes;
  }
  static Lanes all(std::uint8_t value) { return Lanes{} + value; }
  static Mask equal(const std::uint8_t* at, std::size_t offset, std::uint8_t value) {
    return reinterpret_cast<Mask>(load(at, offset) == all(value));
  }
  // The lanes whose byte is from `least` to `most`.
  static Mask within(const std::uint8_t* at, std::size_t offset, std::uint8_t least, std::uint8_t most) {
    return reinterpret_cast<Mask>(load(at, offset) - all(least) <=
                                  all(static_cast<std::uint8_t>(most - least)));
  }
  // The lanes whose bytes at all the offsets are zero.
  template <std::size_t... offsets>
  static Mask zeros(const std::uint8_t* at) {
    return reinterpret_cast<Mask>((load(at, offsets) | ...) == all(0));
  }
  static bool none(Mask mask) {
    std::uint64_t words[2];
    std::memcpy(words, &mask, sizeof words);
    return (words[0] | words[1]) == 0;
  }
  // The first lane set, or `count` when none is.
  static std::size_t firstLane(Mask mask) {
    static_assert(std::endian::native == std::endian::little, "lane j is byte j % 8 of word j / 8");
    std::uint64_t words[2];
    std::memcpy(words, &mask, sizeof words);
    if (words[0] != 0) return static_cast<std::size_t>(std::countr_zero(words[0])) / 8;
    if (words[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(words[1])) / 8;
    return count;
  }
};

#ifdef FDPT_WIDE_LANES
// The wide ways' masks: bit j for lane j.
template <class Bits>
struct BitMask {
  using Mask = Bits;
  static constexpr std::size_t count = 8 * sizeof(Bits);
  static bool none(Mask mask) { return mask == 0; }
  static std::size_t firstLane(Mask mask) { return static_cast<std::size_t>(std::countr_zero(mask)); }
};

// 32 lanes of the second vector extensions, their bytes' top bits gathered into the mask.
struct Lanes32 : BitMask<std::uint32_t> {
  [[gnu::target("avx2")]] static Mask bits(__m256i lanes) {
    return static_cast<Mask>(_mm256_movemask_epi8(lanes));
  }
  [[gnu::target("avx2")]] static __m256i load(const std::uint8_t* at, std::size_t offset) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + offset));
  }
  [[gnu::target("avx2")]] static Mask equal(const std::uint8_t* at, std::size_t offset, std::uint8_t value) {
    return bits(_mm256_cmpeq_epi8(load(at, offset), _mm256_set1_epi8(static_cast<char>(value))));
  }
  // No unsigned compare: a byte is at most the bound where the smaller of the two is the byte.
  [[gnu::target("avx2")]] static Mask within(const std::uint8_t* at, std::size_t offset, std::uint8_t least,
                                             std::uint8_t most) {
    const __m256i above = _mm256_sub_epi8(load(at, offset), _mm256_set1_epi8(static_cast<char>(least)));
    return bits(
        _mm256_cmpeq_epi8(_mm256_min_epu8(above, _mm256_set1_epi8(static_cast<char>(most - least))), above));
  }
  template <std::size_t... offsets>
  [[gnu::target("avx2")]] static Mask zeros(const std::uint8_t* at) {
    return bits(_mm256_cmpeq_epi8((load(at, offsets) | ...), _mm256_setzero_si256()));
  }
};

// 64 lanes of the 512-bit extensions, compared straight into the mask.
struct Lanes64 : BitMask<std::uint64_t> {
  [[gnu::target("avx512bw")]] static __m512i load(const std::uint8_t* at, std::size_t offset) {
    return _mm512_loadu_si512(at + offset);
  }
  [[gnu::target("avx512bw")]] static Mask equal(const std::uint8_t* at, std::size_t offset,
                                                std::uint8_t value) {
    return _mm512_cmpeq_epi8_mask(load(at, offset), _mm512_set1_epi8(static_cast<char>(value)));
  }
  [[gnu::target("avx512bw")]] static Mask within(const std::uint8_t* at, std::size_t offset,
                                                 std::uint8_t least, std::uint8_t most) {
    return _mm512_cmple_epu8_mask(
        _mm512_sub_epi8(load(at, offset), _mm512_set1_epi8(static_cast<char>(least))),
        _mm512_set1_epi8(static_cast<char>(most - least)));
  }
  template <std::size_t... offsets>
  [[gnu::target("avx512bw")]] static Mask zeros(const std::uint8_t* at) {
    const __m512i any = (load(at, offsets) | ...);
    return _mm512_testn_epi8_mask(any, any);
  }
};
#endif

using namespace entryField;

// The strict rule's first entry: ECC burst and time-outs zero, 1 to 16 heads, 17 to 63 sectors,
// at most 4096 cylinders (a high byte of 10h at most); or the usual type 1, 306 cylinders (32h
// 01h) and 4 heads.
template <class Way>
typename Way::Mask mayStartAtTable(const std::uint8_t* at) {
  const auto strict =
      Way::template zeros<eccBurst.offset, standardTimeout.offset, formatTimeout.offset, checkTimeout.offset>(
          at) &
      Way::within(at, heads.offset, 1, 16) & Way::within(at, sectorsPerTrack.offset, 17, 63) &
      Way::within(at, cylinders.offset + 1, 0, 0x10);
  const auto usual = Way::equal(at, cylinders.offset, usualTypeOneCylinders & 0xFF) &
                     Way::equal(at, cylinders.offset + 1, usualTypeOneCylinders >> 8) &
                     Way::equal(at, heads.offset, usualTypeOneHeads);
  return strict | usual;
}

// An XT drive type: ECC burst 1 to 15, the three time-outs set, 1 to 16 heads, at most 1024
// cylinders (a high byte of 4 at most), byte 15 zero.
template <class Way>
typename Way::Mask mayStartXtTable(const std::uint8_t* at) {
  const auto timeoutUnset = Way::template zeros<standardTimeout.offset>(at) |
                            Way::template zeros<formatTimeout.offset>(at) |
                            Way::template zeros<checkTimeout.offset>(at);
  return Way::within(at, eccBurst.offset, 1, 15) & ~timeoutUnset & Way::within(at, heads.offset, 1, 16) &
         Way::within(at, cylinders.offset + 1, 0, 4) & Way::template zeros<driveEntrySize - 1>(at);
}

// Looser tests on fewer bytes, which pass over the stretches where no entry starts at the speed of
// a few byte compares. Each byte tested is a load of its own, and the loads are what the scan's
// time goes by, so the AT test reads four (with the seven of all the XT-only bytes and the usual
// type 1's cylinders it took 1.5 times as long): the first two time-outs clear with heads set
// (the strict rule's entry), or the usual type 1's heads and cylinders' high byte; the XT test,
// byte 15 clear with an ECC burst set. Zeros, FFh, fill bytes and text pass neither.
template <class Way>
typename Way::Mask mayStartAtTableLoosely(const std::uint8_t* at) {
  return (Way::template zeros<standardTimeout.offset, formatTimeout.offset>(at) &
          ~Way::template zeros<heads.offset>(at)) |
         (Way::equal(at, heads.offset, usualTypeOneHeads) &
          Way::equal(at, cylinders.offset + 1, usualTypeOneCylinders >> 8));
}

template <class Way>
typename Way::Mask mayStartXtTableLoosely(const std::uint8_t* at) {
  return Way::template zeros<driveEntrySize - 1>(at) & Way::within(at, eccBurst.offset, 1, 15);
}

template <EntryLayout layout, class Way>
typename Way::Mask mayStart(const std::uint8_t* at) {
  return layout == EntryLayout::at ? mayStartAtTable<Way>(at) : mayStartXtTable<Way>(at);
}

template <EntryLayout layout, class Way>
typename Way::Mask mayStartLoosely(const std::uint8_t* at) {
  return layout == EntryLayout::at ? mayStartAtTableLoosely<Way>(at) : mayStartXtTableLoosely<Way>(at);
}

// The first start from `from` on, before `before` (at most `size`), where the entry fits and may
// begin a table, or `before`. Whole groups first, each of its blocks tested strictly only where it
// passes loosely; then the blocks that fit; then the last starts, on a copy padded with zeros.
template <class Way, EntryLayout layout>
std::size_t scan(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t before) {
  constexpr std::size_t width = Way::count;
  // Each test reads the bytes of `width` entries from the first.
  constexpr std::size_t blockReach = width + driveEntrySize - 1;
  // The loose tests pass over at least 64 starts at once.
  constexpr std::size_t groupBlocks = std::max<std::size_t>(1, 64 / width);
  constexpr std::size_t groupSize = groupBlocks * width;
  constexpr std::size_t groupReach = groupSize + driveEntrySize - 1;
  // The groups that lie whole in the bytes and start before `before`.
  const std::size_t groupsEnd = size < groupReach ? 0 : std::min(before, size - groupReach + 1);
  for (; from < groupsEnd; from += groupSize) {
    typename Way::Mask loosely[groupBlocks];
    typename Way::Mask any{};
    for (std::size_t block = 0; block < groupBlocks; ++block) {
      loosely[block] = mayStartLoosely<layout, Way>(data + from + block * width);
      any |= loosely[block];
    }
    if (Way::none(any)) [[likely]]
      continue;
    for (std::size_t block = 0; block < groupBlocks; ++block)
      if (!Way::none(loosely[block]))
        if (const std::size_t lane = Way::firstLane(mayStart<layout, Way>(data + from + block * width));
            lane < width)
          return std::min(from + block * width + lane, before);
  }
  for (; from < before && from + blockReach <= size; from += width)
    if (const std::size_t lane = Way::firstLane(mayStart<layout, Way>(data + from)); lane < width)
      return std::min(from + lane, before);
  if (from < before && from + driveEntrySize <= size) {
    std::uint8_t padded[blockReach] = {};
    std::memcpy(padded, data + from, size - from);
    // A lane past the last whole entry may pass on the zeros; every lane after it is past too.
    if (const std::size_t lane = Way::firstLane(mayStart<layout, Way>(padded));
        from + lane + driveEntrySize <= size)
      return std::min(from + lane, before);
  }
  return before;
}

template <class Way>
std::size_t scanLayout(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t before,
                       EntryLayout layout) {
  return layout == EntryLayout::at ? scan<Way, EntryLayout::at>(data, size, from, before)
                                   : scan<Way, EntryLayout::xt>(data, size, from, before);
}

[[gnu::flatten]] std::size_t scan16(const std::uint8_t* data, std::size_t size, std::size_t from,
                                    std::size_t before, EntryLayout layout) {
  return scanLayout<Lanes16>(data, size, from, before, layout);
}

#ifdef FDPT_WIDE_LANES
[[gnu::target("avx2"), gnu::flatten]] std::size_t scan32(const std::uint8_t* data, std::size_t size,
                                                         std::size_t from, std::size_t before,
                                                         EntryLayout layout) {
  return scanLayout<Lanes32>(data, size, from, before, layout);
}

[[gnu::target("avx512bw"), gnu::flatten]] std::size_t scan64(const std::uint8_t* data, std::size_t size,
                                                             std::size_t from, std::size_t before,
                                                             EntryLayout layout) {
  return scanLayout<Lanes64>(data, size, from, before, layout);
}
#endif

ScanWidth widest() {
#ifdef FDPT_WIDE_LANES
  const firmware::VectorExtensions here = firmware::vectorExtensionsHere();
  if (here.avx512bw) return ScanWidth::lanes64;
  if (here.avx2) return ScanWidth::lanes32;
#endif
  return ScanWidth::lanes16;
}

}  // namespace

std::vector<ScanWidth> scanWidthsHere() {
  std::vector<ScanWidth> widths{ScanWidth::lanes16};
  for (const ScanWidth width : {ScanWidth::lanes32, ScanWidth::lanes64})
    if (width <= widest()) widths.push_back(width);
  return widths;
}

std::size_t nextEntryStart(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t before,
                           EntryLayout layout, ScanWidth width) {
  before = std::min(before, bytes.size());
  switch (width) {
#ifdef FDPT_WIDE_LANES
    case ScanWidth::lanes64:
      return scan64(bytes.data(), bytes.size(), from, before, layout);
    case ScanWidth::lanes32:
      return scan32(bytes.data(), bytes.size(), from, before, layout);
#endif
    default:
      return scan16(bytes.data(), bytes.size(), from, before, layout);
  }
}

std::size_t nextEntryStart(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t before,
                           EntryLayout layout) {
  static const ScanWidth width = widest();
  return nextEntryStart(bytes, from, before, layout, width);
}

}  // namespace fdpt
