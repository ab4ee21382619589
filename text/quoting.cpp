#include "text/quoting.h"

#include "text/digits.h"
#include "text/utf8.h"

namespace fdpt {

namespace {

// The length of the UTF-8 sequence of a printable character at the start of `text`; 0 for a
// control character (C0, DEL, or C1 as U+0080 to U+009F) or bytes that are no UTF-8.
std::size_t printableAt(std::string_view text) {
  const int length = utf8Sequence(text, 0);
  if (length <= 0) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (length == 1) return lead >= 0x20 && lead < 0x7F ? 1 : 0;
  if (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) return 0;  // C1 controls
  return static_cast<std::size_t>(length);
}

bool printable(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = printableAt(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void appendEscape(std::string& quoted, char c) {
  switch (c) {
    case '\n':
      quoted += "\\n";
      return;
    case '\t':
      quoted += "\\t";
      return;
    case '\r':
      quoted += "\\r";
      return;
    default:
      char escape[4] = {'\\', 'x'};
      writeHex(escape + 2, static_cast<unsigned char>(c), 2, HexLetters::lower);
      quoted.append(escape, sizeof escape);
  }
}

}  // namespace

std::string fileNameInMessage(std::string_view path) {
  if (printable(path)) return std::string(path);
  std::string quoted = "'";
  for (std::size_t at = 0; at < path.size();) {
    const char c = path[at];
    if (c == '\\' || c == '\'') {
      quoted += '\\';
      quoted += c;
      ++at;
    } else if (const std::size_t length = printableAt(path.substr(at))) {
      quoted.append(path.substr(at, length));
      at += length;
    } else {
      appendEscape(quoted, c);
      ++at;
    }
  }
  return quoted + "'";
}

}  // namespace fdpt
