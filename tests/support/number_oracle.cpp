#include "support/number_oracle.h"

#include <algorithm>

#include "support/exact_oracle.h"

namespace fdpt::test {

namespace {

mpq_class powerOfTwo(long k) {
  mpq_class result(1);
  if (k >= 0)
    mpq_mul_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<mp_bitcnt_t>(k));
  else
    mpq_div_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<mp_bitcnt_t>(-k));
  return result;
}

mpq_class powerOfTen(long k) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(k < 0 ? -k : k));
  return k >= 0 ? mpq_class(power) : mpq_class(mpz_class(1), power);
}

// The Single nearest 10^k; beyond the range of a Single, as if both sides were scaled by 2^-128.
mpq_class singlePowerOfTen(long k) {
  if (k <= 38) return exactValue(nearestSingle(powerOfTen(k)).value);
  return exactValue(nearestSingle(powerOfTen(k) * powerOfTwo(-128)).value) * powerOfTwo(128);
}

// True when v lies within about 2^-50 of its size from a point halfway between two Singles
// without being exactly on it: there the 56-bit result may round either way.
bool nearHalfway(const mpq_class& v) {
  const mpq_class magnitude = abs(v);
  long e = static_cast<long>(mpz_sizeinbase(magnitude.get_num_mpz_t(), 2)) -
           static_cast<long>(mpz_sizeinbase(magnitude.get_den_mpz_t(), 2)) + 1;
  if (magnitude < powerOfTwo(e - 1)) --e;
  const mpq_class scaled = magnitude * powerOfTwo(24 - e);  // in [2^23, 2^24)
  const mpq_class distance = abs(scaled - mpq_class(floorRational(scaled)) - mpq_class(1, 2));
  return sgn(distance) != 0 && distance < powerOfTwo(-27);
}

}  // namespace

MantissaAndExponent byTheRules(const TypedNumber& typed) {
  const mpz_class limit = mpz_class(0x1999) << 48;
  MantissaAndExponent result;
  bool droppedNonzero = false;
  for (std::size_t i = 0; i < typed.digits.size(); ++i) {
    const bool afterPoint = typed.pointAt != std::string::npos && i >= typed.pointAt;
    const int digit = typed.digits[i] - '0';
    if (result.m >= limit) {
      if (!afterPoint) ++result.x;
      droppedNonzero = droppedNonzero || digit != 0;
    } else {
      result.m = result.m * 10 + digit;
      if (afterPoint) --result.x;
    }
  }
  if (droppedNonzero) mpz_setbit(result.m.get_mpz_t(), 0);
  if (typed.hasExponent) result.x += std::clamp(typed.exponent, -32767L, 32767L);
  return result;
}

ExpectedNumber expectedValue(bool negative, const MantissaAndExponent& mx) {
  if (mx.x > 38) return {true, Single{}, false};
  if (mx.x < -55 || mx.m == 0) return {};
  mpq_class exact;
  bool undecided = false;
  if (mx.m < (mpz_class(1) << 24)) {
    // P, the Single nearest 10^|X|, then the product or the exact quotient.
    const mpq_class m(mx.m);
    if (mx.x == 0)
      exact = m;
    else if (mx.x > 0)
      exact = m * singlePowerOfTen(mx.x);
    else
      exact = m / singlePowerOfTen(-mx.x);
  } else {
    exact = mpq_class(mx.m) * powerOfTen(mx.x);
    undecided = mx.x != 0 && nearHalfway(exact);
  }
  if (negative) exact = -exact;
  const OracleResult nearest = nearestSingle(exact);
  return {nearest.overflow, nearest.value, undecided};
}

namespace {

// The line as the number reader fetches it: blanks skipped before every character, letters
// in upper case.
struct Fetcher {
  std::string_view line;
  std::size_t at = 0;

  int peek() {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\n')) ++at;
    if (at == line.size()) return -1;
    const char c = line[at];
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : static_cast<unsigned char>(c);
  }
  void take() { ++at; }
};

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int digitValue(int c, int base) {
  int value = -1;
  if (isDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

struct ReadNumber {
  bool negative = false;
  MantissaAndExponent mx;
  bool overflow = false;  // the "&" form carried beyond 16 bits
};

// "&", then H and hexadecimal digits, O and octal ones, or octal digits at once.
ReadNumber readIntegerForm(Fetcher& in) {
  in.take();
  int base = 8;
  if (in.peek() == 'H') {
    base = 16;
    in.take();
  } else if (in.peek() == 'O') {
    in.take();
  }
  unsigned long value = 0;
  ReadNumber read;
  for (int digit; (digit = digitValue(in.peek(), base)) >= 0; in.take()) {
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    if (value > 0xFFFF) {
      read.overflow = true;
      return read;
    }
  }
  const long asSigned = value >= 0x8000 ? static_cast<long>(value) - 0x10000 : static_cast<long>(value);
  read.negative = asSigned < 0;
  read.mx.m = mpz_class(asSigned < 0 ? -asSigned : asSigned);
  return read;
}

ReadNumber readDecimalForm(Fetcher& in) {
  TypedNumber typed;
  if (in.peek() == '+' || in.peek() == '-') {
    typed.negative = in.peek() == '-';
    in.take();
  }
  for (;; in.take()) {
    const int c = in.peek();
    if (isDigit(c))
      typed.digits += static_cast<char>(c);
    else if (c == '.' && typed.pointAt == std::string::npos)
      typed.pointAt = typed.digits.size();
    else
      break;
  }
  return ReadNumber{typed.negative, byTheRules(typed), false};
}

// After E or D: a sign and digits, whose magnitude stops growing at 32767.
long readExponent(Fetcher& in) {
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.take();
  }
  long magnitude = 0;
  for (; isDigit(in.peek()); in.take()) magnitude = std::min(magnitude * 10 + (in.peek() - '0'), 32767L);
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<ExpectedNumber> expectedAnswer(std::string_view line) {
  Fetcher in{line};
  ReadNumber read = in.peek() == '&' ? readIntegerForm(in) : readDecimalForm(in);
  if (read.overflow) return ExpectedNumber{true, Single{}, false};
  const int next = in.peek();
  if (next == '%' || next == '#' || next == '!') {
    in.take();
  } else if (next == 'E' || next == 'D') {
    in.take();
    read.mx.x += readExponent(in);
  }
  const ExpectedNumber value = expectedValue(read.negative, read.mx);
  if (value.overflow) return value;
  if (in.peek() != -1) return std::nullopt;
  return value;
}

}  // namespace fdpt::test
