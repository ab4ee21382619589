#include "firmware/bytes.h"

#include <bit>
#include <cstring>

#include "firmware/processor.h"
#include "text/digits.h"

// The processor's 512-bit vector extensions where it has them, chosen when the program runs; the
// page's target and other processors search byte by byte.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#define FDPT_WIDE_SEARCH 1
#include <immintrin.h>
#endif

namespace fdpt::firmware {

namespace {

// The first byte found by memchr, the rest compared: signatures start with bytes that are rare
// in code, so memchr runs far between candidates.
std::size_t findByFirstByte(Bytes bytes, std::size_t from, std::string_view signature) {
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* next = begin + from;
  const std::uint8_t* const last = begin + bytes.size() - signature.size();  // the last place it fits
  while (next <= last) {
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(
        next, static_cast<unsigned char>(signature[0]), static_cast<std::size_t>(last - next) + 1));
    if (found == nullptr) break;
    // The second byte first, in line: most candidates end there, without a call.
    if ((signature.size() == 1 || found[1] == static_cast<unsigned char>(signature[1])) &&
        std::memcmp(found + 1, signature.data() + 1, signature.size() - 1) == 0)
      return static_cast<std::size_t>(found - begin);
    next = found + 1;
  }
  return bytes.size();
}

#ifdef FDPT_WIDE_SEARCH
// The places of the 64 from `at` where the bytes `first` and `second` follow each other.
[[gnu::target("avx512bw"), gnu::always_inline]] inline std::uint64_t pairsAt(const std::uint8_t* at,
                                                                             __m512i first, __m512i second) {
  return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), first) &
         _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at + 1), second);
}

// 64 places at once, each tested for the first two bytes, the rest compared where both are there,
// four blocks at a time while none has them: every file is searched once for each container's
// signature, and a byte search stops at nearly every 256th byte of any data for its first byte
// alone.
[[gnu::target("avx512bw")]] std::size_t findByFirstTwoBytes(Bytes bytes, std::size_t from,
                                                            std::string_view signature) {
  constexpr std::size_t lanes = 64;
  const std::uint8_t* const data = bytes.data();
  const std::size_t places = bytes.size() - signature.size() + 1;  // where it may start, from 0
  const __m512i first = _mm512_set1_epi8(signature[0]);
  const __m512i second = _mm512_set1_epi8(signature[1]);
  const std::string_view rest = signature.substr(2);
  // Blocks of places where the signature fits whole: the byte after a block's last place, which
  // the second load takes, is then inside the bytes too. The rest byte by byte.
  std::size_t at = from;
  while (places - at >= lanes) {
    if (places - at >= 4 * lanes &&
        (pairsAt(data + at, first, second) | pairsAt(data + at + lanes, first, second) |
         pairsAt(data + at + 2 * lanes, first, second) | pairsAt(data + at + 3 * lanes, first, second)) ==
            0) {
      at += 4 * lanes;
      continue;
    }
    for (std::uint64_t both = pairsAt(data + at, first, second); both != 0; both &= both - 1) {
      const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(both));
      if (std::memcmp(data + place + 2, rest.data(), rest.size()) == 0) return place;
    }
    at += lanes;
  }
  return findByFirstByte(bytes, at, signature);
}
#endif

}  // namespace

std::vector<SearchWay> searchWaysHere() {
  std::vector<SearchWay> ways{SearchWay::firstByte};
#ifdef FDPT_WIDE_SEARCH
  if (vectorExtensionsHere().avx512bw) ways.push_back(SearchWay::lanes64);
#endif
  return ways;
}

std::size_t findFrom(Bytes bytes, std::size_t from, std::string_view signature,
                     [[maybe_unused]] SearchWay way) {
  if (signature.empty() || from >= bytes.size() || bytes.size() - from < signature.size())
    return bytes.size();
#ifdef FDPT_WIDE_SEARCH
  if (way == SearchWay::lanes64 && signature.size() >= 2) return findByFirstTwoBytes(bytes, from, signature);
#endif
  return findByFirstByte(bytes, from, signature);
}

std::size_t findFrom(Bytes bytes, std::size_t from, std::string_view signature) {
  static const SearchWay widest = searchWaysHere().back();
  return findFrom(bytes, from, signature, widest);
}

std::string hexText(std::uint64_t value, int minDigits) { return hexDigits(value, minDigits) + "h"; }

std::string nameText(Bytes field) {
  std::string text;
  for (const std::uint8_t byte : field) {
    if (byte == 0) break;
    text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '?';
  }
  return text;
}

}  // namespace fdpt::firmware
