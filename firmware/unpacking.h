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

struct Unpacking {
  Bytes file;
  UnpackResult result;
  std::size_t unpackedLeft = maxUnpackedTotal;
  // Packed data already read as part of a container, [first, second): not searched again.
  std::vector<std::pair<std::size_t, std::size_t>> claimed;

  // Takes `size` decoded bytes from the bound; false, taking nothing, when a module of that size
  // or the file's total would pass it.
  bool reserve(std::size_t size) {
    if (size > maxModuleSize || size > unpackedLeft) return false;
    unpackedLeft -= size;
    return true;
  }
  // Gives back what a module that failed to decode had reserved.
  void release(std::size_t size) { unpackedLeft += size; }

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
