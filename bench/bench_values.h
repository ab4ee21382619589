#pragma once
// Seeded operands shared by the benchmarks: every figure and its peer see the same values, and
// every run sees the same ones again.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/single.h"

namespace fdpt::bench {

// Enough values that the branch predictor cannot learn the sequence, few enough to stay in L1.
constexpr std::size_t valueCount = 4096;

inline std::mt19937_64 seededGenerator(std::uint64_t salt) {
  return std::mt19937_64(0x5eed'f0d7'0000'0000ULL + salt);
}

// Uniform over the sign, the significand and the exponent between `lowest` and `highest`.
inline std::vector<Single> spreadSingles(std::uint64_t salt, int lowest, int highest) {
  auto random = seededGenerator(salt);
  std::uniform_int_distribution<std::uint32_t> significand(1u << 23, (1u << 24) - 1);
  std::uniform_int_distribution<int> exponent(lowest, highest);
  std::bernoulli_distribution negative(0.5);
  std::vector<Single> values;
  values.reserve(valueCount);
  for (std::size_t i = 0; i < valueCount; ++i) {
    const int e = exponent(random);
    values.push_back(roundToSingle(negative(random), significand(random), e - 24));
  }
  return values;
}

// The numbers the report writes: 16-bit table words and bytes.
inline std::vector<Single> reportSingles(std::uint64_t salt) {
  auto random = seededGenerator(salt);
  std::uniform_int_distribution<int> word(-32768, 32767);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<Single> values;
  values.reserve(valueCount);
  for (std::size_t i = 0; i < valueCount; ++i)
    values.push_back(singleFromInteger(i % 2 == 0 ? word(random) : byte(random)));
  return values;
}

// Drive capacities as the report forms them: cylinders x heads x sectors per track x 512,
// now and then with the -1 of an erased word.
inline std::vector<Single> capacitySingles(std::uint64_t salt) {
  auto random = seededGenerator(salt);
  std::uniform_int_distribution<std::int64_t> cylinders(0, 2047);
  std::uniform_int_distribution<std::int64_t> heads(0, 15);
  std::uniform_int_distribution<std::int64_t> sectors(17, 63);
  std::uniform_int_distribution<int> erased(0, 15);
  std::vector<Single> values;
  values.reserve(valueCount);
  for (std::size_t i = 0; i < valueCount; ++i) {
    const std::int64_t c = erased(random) == 0 ? -1 : cylinders(random);
    values.push_back(singleFromInteger(c * heads(random) * sectors(random) * 512));
  }
  return values;
}

// The host float holding the same value (exact: the model's significand has float's width;
// only the lowest exponents fall into float's subnormals).
inline float hostFloat(Single x) {
  if (isZero(x)) return 0.0f;
  const float magnitude = std::ldexp(static_cast<float>(x.significand), x.exponent - 24);
  return x.negative ? -magnitude : magnitude;
}

inline std::vector<float> hostFloats(const std::vector<Single>& values) {
  std::vector<float> floats;
  floats.reserve(values.size());
  for (const Single& x : values) floats.push_back(hostFloat(x));
  return floats;
}

// Typed answers as a user gives them: whole numbers of one to five digits.
inline std::vector<std::string> wholeAnswers(std::uint64_t salt) {
  auto random = seededGenerator(salt);
  std::uniform_int_distribution<int> digits(1, 5);
  std::uniform_int_distribution<int> digit(0, 9);
  std::vector<std::string> answers;
  answers.reserve(valueCount);
  for (std::size_t i = 0; i < valueCount; ++i) {
    std::string text(1, static_cast<char>('1' + digit(random) % 9));
    for (int n = digits(random); n > 1; --n) text += static_cast<char>('0' + digit(random));
    answers.push_back(text);
  }
  return answers;
}

// Decimal numbers of every shape both readers take: a sign, up to nine digits with a point
// anywhere, an exponent of up to two digits; all well inside both ranges.
inline std::vector<std::string> decimalAnswers(std::uint64_t salt) {
  auto random = seededGenerator(salt);
  std::uniform_int_distribution<int> digits(1, 9);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-25, 25);
  std::uniform_int_distribution<int> shape(0, 3);
  std::vector<std::string> answers;
  answers.reserve(valueCount);
  for (std::size_t i = 0; i < valueCount; ++i) {
    std::string text;
    if (shape(random) == 0) text += '-';
    const int count = digits(random);
    std::uniform_int_distribution<int> pointAt(0, count);
    const int point = shape(random) == 0 ? count : pointAt(random);
    for (int n = 0; n < count; ++n) {
      if (n == point) text += '.';
      text += static_cast<char>('0' + digit(random));
    }
    if (shape(random) != 0) {
      const int e = exponent(random);
      text += 'E';
      text += e < 0 ? '-' : '+';
      text += std::to_string(e < 0 ? -e : e);
    }
    answers.push_back(text);
  }
  return answers;
}

}  // namespace fdpt::bench
