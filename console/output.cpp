#include "console/output.h"

#include <array>

#include "console/field.h"
#include "console/lifecycle.h"
#include "runtime/decimal.h"
#include "runtime/errors.h"
#include "text/digits.h"

namespace fdpt {

namespace {

int column(const Console& console) { return console.screen.cursorColumn - 1; }

// Column 1 of the next row; on the last text row the text scrolls instead.
void nextRow(Console& console) {
  Screen& screen = console.screen;
  if (screen.cursorRow < textRows) {
    setCursor(screen, screen.cursorRow + 1, 1);
  } else {
    scrollText(screen);
    // Line entry compares this count before and after a character to move its remembered cells up
    // with the text.
    ++console.scrollCount;
    setCursor(screen, textRows, 1);
  }
  if (screen.listener) screen.listener->nextRow();
}

// An item that does not fit in the rest of a non-empty line starts on the next one.
void fitItem(Console& console, std::size_t length) {
  const int col = column(console);
  // Zero-based column 75 of 80 leaves 5 positions: length 5 stays, length 6 moves. At column 0
  // even an item longer than a line is written at once and simply wraps.
  if (col > 0 && length > static_cast<std::size_t>(console.screen.lineWidth - col)) lineEnd(console);
}

// Whether the screen shows a code in a cell rather than acting on it (showCharacter's own
// cases, and the tab of putCharacter).
constexpr bool isPlainCode(std::uint8_t code) {
  switch (code) {
    case characterCode::bell:
    case characterCode::tab:
    case characterCode::lineFeed:
    case characterCode::formFeed:
    case characterCode::carriageReturn:
    case characterCode::cursorRight:
    case characterCode::cursorLeft:
      return false;
    default:
      return true;
  }
}

// The plain codes at the start of `text` that the cursor's row still holds, put into their
// cells at once: the same cells, cursor and wrap as one showCharacter after another, without
// the work of each. Returns how many.
std::size_t showPlainRun(Console& console, std::string_view text) {
  Screen& screen = console.screen;
  const int room = screen.lineWidth - screen.cursorColumn + 1;
  std::size_t length = 0;
  while (length < text.size() && static_cast<int>(length) < room &&
         isPlainCode(static_cast<std::uint8_t>(text[length])))
    ++length;
  if (length == 0) return 0;
  putCells(screen, screen.cursorRow, screen.cursorColumn, text.substr(0, length));
  const int next = screen.cursorColumn + static_cast<int>(length);
  if (next <= screen.lineWidth)
    setCursor(screen, screen.cursorRow, next);
  else
    nextRow(console);  // the wrap comes at once, not with the next character
  return length;
}

void printField(Console& console, Single value) {
  putText(console, formatField(console.printField.format, value));
}

void printPlainNumber(Console& console, const std::string& text) {
  // The extra position is the blank written after the number, so that blank never wraps alone.
  fitItem(console, text.size() + 1);
  putText(console, text);
  putCharacter(console, blankCode);
}

}  // namespace

void showCharacter(Console& console, std::uint8_t code) {
  Screen& screen = console.screen;
  switch (code) {
    // Either code alone ends the line, so a carriage return and line feed pair moves down two
    // rows.
    case characterCode::carriageReturn:
    case characterCode::lineFeed:
      nextRow(console);
      return;
    case characterCode::bell:
      soundTone(console, 800, 4);  // a pending break is acted on before the tone
      return;
    case characterCode::formFeed:
      clearScreen(screen);
      return;
    case characterCode::cursorRight:
      if (screen.cursorColumn < screen.lineWidth)
        setCursor(screen, screen.cursorRow, screen.cursorColumn + 1);
      else
        nextRow(console);
      return;
    // At the top left cell the cursor stays put.
    case characterCode::cursorLeft:
      if (screen.cursorColumn > 1)
        setCursor(screen, screen.cursorRow, screen.cursorColumn - 1);
      else if (screen.cursorRow > 1)
        setCursor(screen, screen.cursorRow - 1, screen.lineWidth);
      return;
    default:
      putCell(screen, screen.cursorRow, screen.cursorColumn, code);
      if (screen.cursorColumn < screen.lineWidth)
        setCursor(screen, screen.cursorRow, screen.cursorColumn + 1);
      else
        nextRow(console);  // the wrap comes at once, not with the next character
      return;
  }
}

void putCharacter(Console& console, std::uint8_t code) {
  if (code != characterCode::tab) {
    showCharacter(console, code);
    return;
  }
  // At least one blank is written: column 5 goes to 8, and column 8 goes on to 16.
  do putCharacter(console, blankCode);
  while (column(console) % 8 != 0);
}

void putText(Console& console, std::string_view text) {
  while (!text.empty()) {
    std::size_t shown = showPlainRun(console, text);
    if (shown == 0) {
      putCharacter(console, static_cast<std::uint8_t>(text.front()));
      shown = 1;
    }
    text.remove_prefix(shown);
  }
}

void lineEnd(Console& console) { putCharacter(console, characterCode::carriageReturn); }

void beginPrint(Console& console) { console.printField = PrintField{}; }

void printString(Console& console, std::string_view text) {
  // Raised before anything of the string is written.
  if (console.printField.active) raiseRunTimeError(errorCode::typeMismatch, raiseSite::fieldString);
  fitItem(console, text.size());
  putText(console, text);
}

void printNumber(Console& console, Single value) {
  if (console.printField.active)
    printField(console, value);
  else
    printPlainNumber(console, numberText(value));
}

void printInteger(Console& console, std::int16_t value) {
  if (console.printField.active)
    printField(console, fromInt16(value));
  else
    printPlainNumber(console, numberText(value));
}

void tabTo(Console& console, std::int16_t n) {
  // Positions below 1 count as 1, and larger ones wrap: with width 80, n = 85 gives target 4. A
  // target left of the cursor is reached on the next line.
  const int target = (n - 1 < 0 ? 0 : n - 1) % console.screen.lineWidth;
  int blanks = target - column(console);
  if (blanks < 0) {
    lineEnd(console);
    blanks = target;
  }
  for (; blanks > 0; --blanks) putCharacter(console, blankCode);
}

std::string numberText(Single x) {
  // Sign, at most seven digits, a point, "E", the exponent's sign and two digits.
  std::array<char, 16> text;
  std::size_t length = 0;
  // A negative zero prints without its minus sign.
  text[length++] = x.negative && !isZero(x) ? '-' : ' ';
  if (isZero(x)) {
    text[length++] = '0';
    return std::string(text.data(), length);
  }

  // Round the 8 or 9 digits to seven, half up on the digit string.
  const ScaledDecimal scaled = scaledDecimal(x);
  const int digitCount = scaled.digits >= 100000000 ? 9 : 8;
  // Digits 12345678 with exponent -6 give point 2; rounding keeps 1234568, printed as " 12.34568".
  int point = digitCount + scaled.exponent;  // |x| = 0.d1d2... * 10^point
  const std::uint32_t cutPower = digitCount == 9 ? 100 : 10;
  std::uint32_t kept = scaled.digits / cutPower;
  // Only the first dropped digit decides; a ninth digit is ignored.
  if ((scaled.digits / (cutPower / 10)) % 10 >= 5) ++kept;
  if (kept == 10000000) {  // seven nines carried: 1 followed by zeros, one place higher
    kept = 1000000;
    ++point;
  }
  int count = 7;
  // Ends because kept is never zero here.
  while (kept % 10 == 0) {
    kept /= 10;
    --count;
  }
  char digits[8];
  writeDecimal(digits, kept);

  auto put = [&](char c) { text[length++] = c; };
  // Exponent form is for more than seven places on either side of the point: 1E-7 prints as
  // ".0000001", but 1.5E-7 needs eight places and prints as "1.5E-07".
  if (point > 7 || point - count < -7) {
    put(digits[0]);
    if (count > 1) {
      put('.');
      for (int i = 1; i < count; ++i) put(digits[i]);
    }
    put('E');
    // One less than point, since one digit now stands before the decimal point.
    const int power = point - 1;
    put(power >= 0 ? '+' : '-');
    const int magnitude = power >= 0 ? power : -power;
    put(static_cast<char>('0' + magnitude / 10));
    put(static_cast<char>('0' + magnitude % 10));
  } else if (point >= count) {
    for (int i = 0; i < count; ++i) put(digits[i]);
    for (int i = count; i < point; ++i) put('0');
  } else if (point > 0) {
    for (int i = 0; i < point; ++i) put(digits[i]);
    put('.');
    for (int i = point; i < count; ++i) put(digits[i]);
  } else {
    put('.');
    for (int i = point; i < 0; ++i) put('0');
    for (int i = 0; i < count; ++i) put(digits[i]);
  }
  return std::string(text.data(), length);
}

std::string numberText(std::int16_t value) {
  char text[7];
  const bool negative = value < 0;
  text[0] = negative ? '-' : ' ';
  // Negated as an int, so -32768 gives 32768 without overflow.
  const auto magnitude = static_cast<std::uint32_t>(negative ? -static_cast<int>(value) : value);
  const int length = writeDecimal(text + 1, magnitude);
  return std::string(text, static_cast<std::size_t>(length + 1));
}

std::string hexString(Single x) { return hexDigits(toWord(x)); }

std::string hexString(std::int16_t value) { return hexDigits(static_cast<std::uint16_t>(value)); }

}  // namespace fdpt
