#pragma once
// Runs a whole program on a console in stream mode and returns what the stream shows, so that
// tests can compare runs with transcripts written by hand.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/lifecycle.h"
#include "scripted_keyboard.h"
#include "terminal/stream.h"

namespace fdpt::test {

template <class Body>
std::string streamTranscript(ScriptedKeyboard& keyboard, int width, Body&& body) {
  std::FILE* file = std::tmpfile();
  std::string text;
  {
    Console console;
    console.screen.videoMode = width == 40 ? 1 : 3;
    StreamRenderer renderer(console.screen, fileno(file));
    console.screen.listener = &renderer;
    console.keyboard = &keyboard;
    runProgram(console, body);
    renderer.flush();
  }
  std::rewind(file);
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  std::fclose(file);
  return text;
}

}  // namespace fdpt::test
