/*
 * Writes far addresses as fixed-width text; the string form starts as nine colons and has its
 * digits filled in.
 */
#include "bios/memory.h"

#include "text/digits.h"

namespace fdpt {

void writeFarAddress(char* out, FarAddress address) {
  writeHex(out, address.segment, 4);
  out[4] = ':';
  writeHex(out + 5, address.offset, 4);
}

std::string farAddressText(FarAddress address) {
  std::string text(farAddressLength, ':');
  writeFarAddress(text.data(), address);
  return text;
}

}  // namespace fdpt
