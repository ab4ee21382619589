#include "bios/memory.h"

#include <cstdio>

namespace fdpt {

std::string farAddressText(FarAddress address) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(address.segment),
                static_cast<unsigned>(address.offset));
  return text;
}

}  // namespace fdpt
