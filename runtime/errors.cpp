#include "runtime/errors.h"

#include <array>
#include <utility>

namespace fdpt {

namespace {

// The texts the error report knows. The program itself raises only illegalFunctionCall,
// overflow and typeMismatch; the other five are the run-time's own failures (no memory at
// start-up, a division by zero, a disk that refuses a write), which this program never meets,
// kept so that the report of any code the run-time defines reads as it should. Every other
// code, including those of statements, devices and files this program never uses, is
// "Unprintable error".
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 8> messages{{
    {errorCode::illegalFunctionCall, "Illegal function call"},
    {errorCode::overflow, "Overflow"},
    {errorCode::outOfMemory, "Out of memory"},
    {errorCode::divisionByZero, "Division by zero"},
    {errorCode::typeMismatch, "Type mismatch"},
    {errorCode::diskWriteProtect, "Disk Write Protect"},
    {errorCode::diskNotReady, "Disk not Ready"},
    {errorCode::diskMediaError, "Disk Media Error"},
}};

}  // namespace

const char* RunTimeError::what() const noexcept { return errorMessage(code_).data(); }

void raiseRunTimeError(std::uint8_t code, CodeLocation where) { throw RunTimeError(code, where); }

std::string_view errorMessage(std::uint8_t code) {
  for (const auto& [known, text] : messages)
    if (known == code) return text;
  return "Unprintable error";
}

}  // namespace fdpt
