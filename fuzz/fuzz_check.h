#pragma once
// What the fuzz checks share: a broken invariant is thrown as CheckFailed, so that the fuzz
// entry turns it into a crash report and the corpus replay test into a test failure.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace fdpt::fuzz {

struct CheckFailed : std::logic_error {
  using std::logic_error::logic_error;
};

// The message is only built when the invariant fails: the checks run millions of times.
#define FUZZ_REQUIRE(holds, message)                        \
  do {                                                      \
    if (!(holds)) throw ::fdpt::fuzz::CheckFailed(message); \
  } while (false)

// A cursor for taking bytes off the front of a fuzz input; past its end every byte is 0.
struct ByteReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next = 0;

  bool atEnd() const { return next >= size; }
  std::size_t left() const { return atEnd() ? 0 : size - next; }
  std::uint8_t take() { return atEnd() ? std::uint8_t{0} : data[next++]; }
};

}  // namespace fdpt::fuzz
