#pragma once
// Line entry: one typed line of up to 255 characters, edited in place on the screen.
#include <string>

#include "console/console.h"

namespace fdpt {

constexpr int maxLineLength = 255;

// Reads keys from console.keyboard until Enter and returns the line; the break key (or a break
// pending) ends the run through breakEnd and does not return. When the input ends, a line that
// holds characters is ended as by Enter, and an empty one acts as the break key.
std::string readLine(Console& console);

}  // namespace fdpt
