// What both pages show in their footer: the program's version, as --version prints it.
#include <emscripten.h>

#include <string>

#include "app/command_line.h"

extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptVersion() {
  static const std::string version = [] {
    std::string text = fdpt::versionText();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }();
  return version.c_str();
}
