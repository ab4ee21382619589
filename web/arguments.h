#pragma once
// A command line handed over by the page: its words one after another, each ended by a zero
// byte, as the program's own argv would hold them.
#include <string>
#include <vector>

namespace fdpt {

struct PageArguments {
  std::vector<std::string> words;  // without the program's name
  std::vector<const char*> argv;   // "fdpt" and the words, for parseCommandLine
};

PageArguments pageArguments(const char* bytes, int size);

}  // namespace fdpt
