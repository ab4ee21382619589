/*
 * Splits zero-terminated words out of the page's bytes and builds an argv that points into the
 * copies.
 */
#include "web/arguments.h"

#include <cstring>

namespace fdpt {

PageArguments pageArguments(const char* bytes, int size) {
  PageArguments arguments;
  for (int at = 0; at < size;) {
    const char* word = bytes + at;
    // Bounded by the bytes left, so a last word without its zero ends at size.
    const std::size_t length = strnlen(word, static_cast<std::size_t>(size - at));
    arguments.words.emplace_back(word, length);
    at += static_cast<int>(length) + 1;
  }
  arguments.argv.push_back("fdpt");
  // Pointers are taken only once words is complete, since its growth could move the strings.
  for (const std::string& word : arguments.words) arguments.argv.push_back(word.c_str());
  return arguments;
}

}  // namespace fdpt
