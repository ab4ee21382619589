#pragma once
// The JSON the listing writes, appended to one text: each open object or array knows whether a
// comma goes before its next member, and a compact text is one line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bios/memory.h"

namespace fdpt {

// `bytes` as a JSON string: UTF-8 kept, controls escaped, bytes that are no UTF-8 replaced.
void appendJsonString(std::string& out, std::string_view bytes);

// Between the members of an object or an array on one line; after a key.
inline constexpr std::string_view jsonSeparator = ", ";
inline constexpr std::string_view jsonAfterKey = "\": ";
inline constexpr std::size_t longestJsonNumber = 20;  // 2^64 - 1

// JSON on one line written at a cursor, into room made for all of it beforehand (see
// JsonText::piece): a table's entries are most of a listing, and each is put so in one go, with
// no check of room per member. Keys and literals are the writers' own texts, whose lengths the
// compiler knows. A comma goes before a member unless it follows an opening bracket.
class JsonPiece {
 public:
  explicit JsonPiece(char* at) : at_(at) {}

  JsonPiece& open(char bracket) {
    *at_++ = bracket;
    afterOpen_ = true;
    return *this;
  }
  JsonPiece& close(char bracket) {
    *at_++ = bracket;
    afterOpen_ = false;
    return *this;
  }
  template <std::size_t N>
  JsonPiece& key(const char (&name)[N]) {
    at_ = putKey(at_, name);
    return *this;
  }
  JsonPiece& number(std::uint64_t value) {
    at_ = putNumber(at_, value);
    return *this;
  }
  template <std::size_t N, class Value>
  JsonPiece& field(const char (&name)[N], Value value) {
    char* const at = putKey(at_, name);
    if constexpr (std::is_same_v<Value, std::uint8_t>)
      at_ = putByte(at, value, byteDigits());
    else
      at_ = putNumber(at, value);
    return *this;
  }
  // An array of byte values: [50, 1, 4].
  JsonPiece& numbers(std::span<const std::uint8_t> values) {
    const DigitTable& digits = byteDigits();
    char* at = at_;
    *at++ = '[';
    if (!values.empty()) at = putByte(at, values[0], digits);
    for (const std::uint8_t value : values.subspan(values.empty() ? 0 : 1))
      at = putByte(put(at, jsonSeparator), value, digits);
    *at++ = ']';
    at_ = at;
    afterOpen_ = false;
    return *this;
  }
  JsonPiece& boolean(bool value) {
    at_ = value ? put(at_, "true") : put(at_, "false");
    return *this;
  }

  char* end() const { return at_; }

 private:
  using DigitTable = std::array<std::array<char, 4>, 256>;  // the digits, then their count

  // Each writes at `at` and gives where it ends: the cursor is kept in a register while a
  // member is written, as the bytes written through it could otherwise be the cursor itself.
  template <std::size_t N>
  char* putKey(char* at, const char (&name)[N]) {
    if (!afterOpen_) at = put(at, jsonSeparator);
    afterOpen_ = false;
    *at++ = '"';
    return put(put(at, std::string_view(name, N - 1)), jsonAfterKey);
  }
  static char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  static char* putNumber(char* at, std::uint64_t value) {
    // Nearly every value has 32 bits, whose conversion is the shorter.
    return value <= UINT32_MAX
               ? std::to_chars(at, at + longestJsonNumber, static_cast<std::uint32_t>(value)).ptr
               : std::to_chars(at, at + longestJsonNumber, value).ptr;
  }
  // The 1 to 3 digits of a byte value, with no branch on how many: four bytes from a table are
  // stored, the digits and after them their count, which what follows overwrites.
  static char* putByte(char* at, std::uint8_t value, const DigitTable& digits) {
    std::memcpy(at, digits[value].data(), 4);
    return at + digits[value][3];
  }

  // Made at the first use, not held in the program, which the page would carry.
  static const DigitTable& byteDigits() {
    static const DigitTable table = [] {
      DigitTable digits{};
      for (std::size_t value = 0; value < digits.size(); ++value) {
        char* const at = digits[value].data();
        digits[value][3] = static_cast<char>(std::to_chars(at, at + 3, value).ptr - at);
      }
      return digits;
    }();
    return table;
  }

  char* at_;
  bool afterOpen_ = true;
};

// Keys are plain names of the writers.
class JsonText {
 public:
  // A compact text is one line, as JSON Lines hold each object.
  explicit JsonText(std::string& out, bool compact = false) : out_(out), compact_(compact) {}

  JsonText& open(char bracket) {
    out_ += bracket;
    first_.push_back(true);
    return *this;
  }
  JsonText& close(char bracket) {
    out_ += bracket;
    first_.pop_back();
    return *this;
  }
  JsonText& key(std::string_view name) {
    member();
    const std::size_t at = out_.size();
    out_.resize(at + keyLength(name));
    putKey(out_.data() + at, name);
    return *this;
  }
  // Before an element of an array, or a key, on a line of its own at `indent`.
  JsonText& member(int indent = -1) {
    if (!first_.back()) out_ += indent < 0 || compact_ ? jsonSeparator : ",";
    first_.back() = false;
    if (indent >= 0) newline(indent);
    return *this;
  }
  JsonText& newline(int indent) {
    if (compact_) return *this;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(indent), ' ');
    return *this;
  }
  // A piece of JSON on one line of at most `Most` bytes, put by `write(JsonPiece&)` and appended
  // at once.
  template <std::size_t Most, class Write>
  JsonText& piece(const Write& write) {
    char room[Most];
    JsonPiece piece(room);
    write(piece);
    out_.append(room, piece.end());
    return *this;
  }
  JsonText& number(std::uint64_t value) {
    char digits[longestJsonNumber];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
  }
  JsonText& string(std::string_view value) {
    appendJsonString(out_, value);
    return *this;
  }
  JsonText& literal(std::string_view json) {
    out_ += json;
    return *this;
  }
  JsonText& address(FarAddress address) {
    char text[farAddressLength + 2] = {'"'};
    writeFarAddress(text + 1, address);
    text[farAddressLength + 1] = '"';
    out_.append(text, sizeof text);
    return *this;
  }

 private:
  // The length of "name": with its quotes, the colon and the blank after it.
  static std::size_t keyLength(std::string_view name) { return 1 + name.size() + jsonAfterKey.size(); }
  // The same written at `to`; where it ends.
  static char* putKey(char* to, std::string_view name) {
    *to++ = '"';
    to = std::copy(name.begin(), name.end(), to);
    return std::copy(jsonAfterKey.begin(), jsonAfterKey.end(), to);
  }

  std::string& out_;
  bool compact_;
  std::vector<bool> first_;
};

}  // namespace fdpt
