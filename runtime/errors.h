#pragma once
// Run-time errors: a one-byte code and the place in the program just after the failing
// operation. A failing operation throws; the current handler catches.
#include <cstdint>
#include <exception>
#include <string_view>

namespace fdpt {

struct CodeLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const CodeLocation&, const CodeLocation&) = default;
};

namespace errorCode {
constexpr std::uint8_t illegalFunctionCall = 5;
constexpr std::uint8_t overflow = 6;
constexpr std::uint8_t outOfMemory = 7;
constexpr std::uint8_t divisionByZero = 11;
constexpr std::uint8_t typeMismatch = 13;
constexpr std::uint8_t diskWriteProtect = 70;
constexpr std::uint8_t diskNotReady = 71;
constexpr std::uint8_t diskMediaError = 72;
}  // namespace errorCode

// Where each failing operation reports itself. The numbers only need to be stable and to tell
// the operations apart; they all lie in the program's code segment.
namespace raiseSite {
constexpr std::uint16_t codeSegment = 0x1A2F;
constexpr CodeLocation add{codeSegment, 0x0142};
constexpr CodeLocation multiply{codeSegment, 0x0187};
constexpr CodeLocation scaleByPowerOfTwo{codeSegment, 0x01B3};
constexpr CodeLocation toInt16{codeSegment, 0x01E9};
constexpr CodeLocation toWord{codeSegment, 0x0266};
constexpr CodeLocation numberReader{codeSegment, 0x02C4};
constexpr CodeLocation fieldFormat{codeSegment, 0x0315};
constexpr CodeLocation fieldString{codeSegment, 0x0338};
constexpr CodeLocation startUp{codeSegment, 0x0010};
}  // namespace raiseSite

class RunTimeError : public std::exception {
 public:
  RunTimeError(std::uint8_t code, CodeLocation where) : code_(code), codeLocation_(where) {}
  std::uint8_t code() const { return code_; }
  CodeLocation codeLocation() const { return codeLocation_; }
  const char* what() const noexcept override;

 private:
  std::uint8_t code_;
  CodeLocation codeLocation_;
};

[[noreturn]] void raiseRunTimeError(std::uint8_t code, CodeLocation where);

// The message of a code, or "Unprintable error" for a code the table does not hold.
std::string_view errorMessage(std::uint8_t code);

}  // namespace fdpt
