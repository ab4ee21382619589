#pragma once
// The JSON the listing writes, appended to one text: each open object or array knows whether a
// comma goes before its next member, and a compact text is one line.
#include <charconv>
#include <cstdint>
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
    out_ += '"';
    out_ += name;
    out_ += "\": ";
    return *this;
  }
  // Before an element of an array, or a key, on a line of its own at `indent`.
  JsonText& member(int indent = -1) {
    if (!first_.back()) out_ += indent < 0 || compact_ ? ", " : ",";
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
  std::string& out_;
  bool compact_;
  std::vector<bool> first_;
};

}  // namespace fdpt
