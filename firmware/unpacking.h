#pragma once
// What the container readers share while one file is unpacked: the file, the result so far, and
// what is left of the bound on decoded bytes.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "firmware/bytes.h"
#include "firmware/firmware.h"

namespace fdpt::firmware {

// The bound is on the work of decoding, not on what is kept: bytes decoded for a module that then
// fails count too, so that a file of many modules that each fail late still ends soon.
struct Unpacking {
  Bytes file;
  UnpackResult result;
  std::size_t unpackedLeft = maxUnpackedTotal;
  // Packed data already read as part of a container, [first, second): not searched again.
  std::vector<std::pair<std::size_t, std::size_t>> claimed;

  // Takes `size` bytes of decoding from the bound; false, taking nothing, when a module of that
  // size or the file's total would pass it.
  bool reserve(std::size_t size) {
    if (size > maxModuleSize || size > unpackedLeft) return false;
    unpackedLeft -= size;
    return true;
  }

  // "<what> at <offset>: <why>", one per container or module skipped.
  void skip(const std::string& what, std::size_t offset, const std::string& why) {
    result.notes.push_back(what + " at " + hexText(offset) + ": " + why);
  }
  void add(FirmwareModule module) { result.modules.push_back(std::move(module)); }
};

// Each reader finds its containers anywhere in the file and adds their modules and notes.
void readLhaMembers(Unpacking& unpacking);
void readModuleDirectories(Unpacking& unpacking);
void readLh5Streams(Unpacking& unpacking);
void readBcp(Unpacking& unpacking);
void readNibbleLz(Unpacking& unpacking);

}  // namespace fdpt::firmware
