// Run once by the page's build, under node: the pages' style sheet, `screen_style IN OUT`, with
// the size of the screen as the program's model keeps it after it, for the dialogue page's grid.
// In the style sheet, the grid is drawn at its size before the WebAssembly is running, and
// dialogue.js reads it there.
#include <fstream>
#include <iostream>
#include <string>

#include "console/screen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: screen_style IN OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  out << in.rdbuf();
  out << "/* The screen model's size (web/screen_style.cpp). */\n"
      << ".screen { --rows: " << fdpt::screenRows << "; --columns: " << fdpt::maxLineWidth
      << "; --narrowest: " << fdpt::lineWidthOfMode(fdpt::videoMode40Columns) << "; }\n";
  if (!in || !out.flush()) {
    std::cerr << "screen_style: " << argv[1] << " to " << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
