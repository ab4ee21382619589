#pragma once
// The one rounding step of the number model's conversions: drop the low bits of an exact
// value, to nearest, ties to even.
namespace fdpt {

// value * 2^-shift rounded to nearest; an exact half goes to the even neighbour unless `sticky`
// says that nonzero bits lie below the lowest bit of `value`, which makes it more than half.
// 0 < shift < the width of Unsigned. Rounding up may carry into one more bit.
template <class Unsigned>
constexpr Unsigned shiftRightRounded(Unsigned value, int shift, bool sticky = false) {
  const Unsigned kept = value >> shift;
  const Unsigned rest = value & ((Unsigned{1} << shift) - 1);
  const Unsigned half = Unsigned{1} << (shift - 1);
  const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
  return up ? kept + 1 : kept;
}

}  // namespace fdpt
