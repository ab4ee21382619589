#pragma once
// Console output: how characters land on the 24 text rows, and the print statement with its
// string, number and integer items, tabTo and hexadecimal strings.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "runtime/single.h"

namespace fdpt {

// The character codes the screen gives a meaning of its own.
namespace characterCode {
constexpr std::uint8_t bell = 0x07;
constexpr std::uint8_t tab = 0x09;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t formFeed = 0x0C;
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t cursorRight = 0x1C;
constexpr std::uint8_t cursorLeft = 0x1D;
}  // namespace characterCode

// The screen's handling of one character: CR/LF next row, bell, form feed, cursor right (1C)
// and left (1D), and every other code into the cell at the cursor.
void showCharacter(Console& console, std::uint8_t code);
// showCharacter, except that a tab (9) becomes blanks up to the next multiple of 8.
void putCharacter(Console& console, std::uint8_t code);
// putCharacter of each byte, with no fit rule (prompts, messages).
void putText(Console& console, std::string_view text);
void lineEnd(Console& console);

// A print statement: beginPrint, then its items in the order they stand on the line. An item
// leaves the next output right after it; lineEnd ends the line.
void beginPrint(Console& console);
void printString(Console& console, std::string_view text);
void printNumber(Console& console, Single value);
void printInteger(Console& console, std::int16_t value);
void tabTo(Console& console, std::int16_t n);

// A number item's text without its trailing blank: a sign position, then the digits.
std::string numberText(Single x);
std::string numberText(std::int16_t value);

// Upper-case hexadecimal without leading zeros; a Single goes through toWord first.
std::string hexString(Single x);
std::string hexString(std::int16_t value);

}  // namespace fdpt
