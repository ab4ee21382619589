#pragma once
// The JSON the listing writes, appended to one text: each open object or array knows whether a
// comma goes before its next member, and a compact text is one line.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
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
    out_.resize(at + name.size() + 4);
    char* const text = out_.data() + at;
    text[0] = '"';
    name.copy(text + 1, name.size());
    std::memcpy(text + 1 + name.size(), "\": ", 3);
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
  JsonText& number(std::uint64_t value) {
    char digits[24];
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

  std::string& out_;
  bool compact_;
  std::vector<bool> first_;
};

}  // namespace fdpt
