#pragma once
// The JSON the listing writes, appended to one text: each open object or array knows whether a
// comma goes before its next member, and a compact text is one line.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bios/memory.h"

namespace fdpt {

// `bytes` as a JSON string: UTF-8 kept, controls escaped, bytes that are no UTF-8 replaced.
void appendJsonString(std::string& out, std::string_view bytes);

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
    if (!first_.back()) out_ += indent < 0 || compact_ ? separator : ",";
    first_.back() = false;
    if (indent >= 0) newline(indent);
    return *this;
  }
  // An array of byte values on one line, written at once: [50, 1, 4].
  JsonText& numbers(std::span<const std::uint8_t> values) {
    constexpr std::size_t longest = 3;  // 255
    const std::size_t at = out_.size();
    out_.resize(at + 2 + values.size() * (longest + separator.size()));
    char* end = out_.data() + at;
    *end++ = '[';
    for (std::size_t index = 0; index < values.size(); ++index) {
      if (index > 0) end = std::copy(separator.begin(), separator.end(), end);
      end = std::to_chars(end, end + longest, values[index]).ptr;
    }
    *end++ = ']';
    out_.resize(static_cast<std::size_t>(end - out_.data()));
    return *this;
  }
  JsonText& newline(int indent) {
    if (compact_) return *this;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(indent), ' ');
    return *this;
  }
  // An object of numbers on one line, written at once: {"cylinders": 306, "heads": 4}.
  struct NumberField {
    std::string_view key;
    std::uint64_t value;
  };
  JsonText& numberObject(std::initializer_list<NumberField> fields) {
    std::size_t longest = 2;
    for (const NumberField& field : fields)
      longest += separator.size() + keyLength(field.key) + longestNumber;
    const std::size_t at = out_.size();
    out_.resize(at + longest);
    char* end = out_.data() + at;
    *end++ = '{';
    for (const NumberField& field : fields) {
      if (&field != fields.begin()) end = std::copy(separator.begin(), separator.end(), end);
      end = putKey(end, field.key);
      end = std::to_chars(end, end + longestNumber, field.value).ptr;
    }
    *end++ = '}';
    out_.resize(static_cast<std::size_t>(end - out_.data()));
    return *this;
  }
  JsonText& number(std::uint64_t value) {
    char digits[longestNumber];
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
  // Between the members of an object or an array on one line.
  static constexpr std::string_view separator = ", ";
  static constexpr std::string_view afterKey = "\": ";
  static constexpr std::size_t longestNumber = 20;  // 2^64 - 1

  // The length of "name": with its quotes, the colon and the blank after it.
  static std::size_t keyLength(std::string_view name) { return 1 + name.size() + afterKey.size(); }
  // The same written at `to`; where it ends.
  static char* putKey(char* to, std::string_view name) {
    *to++ = '"';
    to = std::copy(name.begin(), name.end(), to);
    return std::copy(afterKey.begin(), afterKey.end(), to);
  }

  std::string& out_;
  bool compact_;
  std::vector<bool> first_;
};

}  // namespace fdpt
