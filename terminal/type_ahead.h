#pragma once
// Keys typed while the terminal has other modes than the run's: before the run takes it, and
// while a stop has given it back. The line discipline took them in under those modes, which may
// have changed CR and LF (an Enter reads as LF under ICRNL). The bytes still queued when the
// run's raw modes are set again are read back as the keys most likely typed; everything after
// them is read raw.
#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace fdpt {

struct TypeAhead {
  std::size_t bytes = 0;  // how many of the bytes read next were taken in under those modes
  bool lfWasCr = false;   // an LF there was typed as CR (Enter), or may have been
  bool crWasLf = false;   // a CR there can only have been typed as LF
};

TypeAhead typeAheadUnder(const termios& found, std::size_t queued);

// The byte as typed, for the next byte read; counts it off `typeAhead`.
std::uint8_t asTyped(TypeAhead& typeAhead, std::uint8_t byte);

}  // namespace fdpt
