#pragma once
// Readable names for the cases of a parameterised suite, made from the text a case is about:
// GoogleTest takes only letters, digits and underscores, and without a name a case is listed
// by its index alone.
#include <string>
#include <string_view>

namespace fdpt::test {

// Letters and digits stay; the signs of a number become words ("-1/3" gives Minus1Over3,
// "0.5" gives 0Point5, a double quote Quote); anything else becomes an underscore. An empty
// text is Empty.
inline std::string caseName(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      name += c;
    else if (c == '-')
      name += "Minus";
    else if (c == '+')
      name += "Plus";
    else if (c == '.')
      name += "Point";
    else if (c == '/')
      name += "Over";
    else if (c == '"')
      name += "Quote";
    else
      name += '_';
  }
  return name;
}

// The names of several texts, joined by underscores.
template <typename Texts>
std::string caseNameOfAll(const Texts& texts) {
  std::string name;
  for (const auto& text : texts) {
    if (!name.empty()) name += '_';
    name += caseName(text);
  }
  return name.empty() ? "Empty" : name;
}

// The name of a case whose record carries its own, for suites of such records.
inline constexpr auto nameOfCase = [](const auto& testCase) { return std::string(testCase.param.name); };

}  // namespace fdpt::test
