#include "terminal/type_ahead.h"

namespace fdpt {

namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

}  // namespace

TypeAhead typeAheadUnder(const termios& found, std::size_t queued) {
  const bool ignoreCr = (found.c_iflag & IGNCR) != 0;
  const bool crToLf = !ignoreCr && (found.c_iflag & ICRNL) != 0;
  const bool lfToCr = (found.c_iflag & INLCR) != 0;
  TypeAhead typeAhead;
  typeAhead.bytes = queued;
  // Where an LF may be either key, it is taken for Enter: far more often typed than Ctrl+J.
  typeAhead.lfWasCr = crToLf;
  // A CR kept as CR may have been either key; only where no typed CR stays CR was it an LF.
  typeAhead.crWasLf = lfToCr && (ignoreCr || crToLf);
  return typeAhead;
}

std::uint8_t asTyped(TypeAhead& typeAhead, std::uint8_t byte) {
  if (typeAhead.bytes == 0) return byte;
  --typeAhead.bytes;
  if (byte == lf && typeAhead.lfWasCr) return cr;
  if (byte == cr && typeAhead.crWasLf) return lf;
  return byte;
}

}  // namespace fdpt
