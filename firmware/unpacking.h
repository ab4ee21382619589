#pragma once
// What the container readers share while one input is unpacked: the file, the result so far,
// and what is left of the input's budget.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "firmware/bytes.h"
#include "firmware/claimed_ranges.h"
#include "firmware/decoding_room.h"
#include "firmware/firmware.h"

namespace fdpt::firmware {

// One budget for the whole input, however its containers nest: a joined recovery set is
// unpacked inside the budget of the file or pieces it was joined from. The work bound is on
// decoding, not on what is kept: bytes decoded for a module that then fails count too, so that
// a file of many modules that each fail late still ends soon; a module counts whether it was
// kept or skipped, an empty one too.
struct Budget {
  std::size_t workLeft = maxUnpackedTotal;  // bytes decoded or joined
  std::size_t modulesLeft = maxModules;     // modules kept and modules or containers skipped
  std::size_t notesSaid = 0;                // notes kept: maxNotes, and the modules' bound's
  std::size_t notesPast = 0;                // notes past them, only counted
};

struct Unpacking {
  Bytes file;
  UnpackResult result;
  Budget budget;
  bool insideSet = false;  // unpacking a joined recovery set, which joins no set of its own
  // Packed data already read as part of a container: not searched again.
  ClaimedRanges claimed;

  // Takes `size` bytes of decoding from the budget, and from the room the thread shares with
  // others (which may wait); false, taking nothing, when a module of that size or the input's
  // total would pass the budget.
  bool reserve(std::size_t size) {
    if (size > maxModuleSize || size > budget.workLeft) return false;
    budget.workLeft -= size;
    takeDecodingRoom(size);
    return true;
  }

  // No more modules are taken: readers stop looking.
  bool full() const { return budget.modulesLeft == 0; }

  // "<what> at <offset>: <why>", one per container or module skipped.
  void skip(const std::string& what, std::size_t offset, const std::string& why) {
    if (!countModule(offset)) return;
    note(what + " at " + hexText(offset) + ": " + why);
  }
  // False when the module was left out, past the bound.
  bool add(FirmwareModule module) {
    if (!countModule(module.fileOffset)) return false;
    result.modules.push_back(std::move(module));
    return true;
  }

  // A note kept, or past maxNotes only counted.
  void note(std::string text) {
    if (budget.notesSaid >= maxNotes) {
      ++budget.notesPast;
      return;
    }
    ++budget.notesSaid;
    result.notes.push_back(std::move(text));
  }

 private:
  // False once the bound is passed. The module that reaches it says so, past maxNotes too: what
  // follows is not looked at.
  bool countModule(std::size_t offset) {
    if (full()) return false;
    if (--budget.modulesLeft == 0) {
      ++budget.notesSaid;
      result.notes.push_back(
          "module at " + hexText(offset) + ": the last of the " + std::to_string(maxModules) +
          " modules and skipped containers an input may give; what follows is not unpacked");
    }
    return true;
  }
};

// The end of the first megabyte, where a system BIOS ends: a module or image of `size` bytes that
// is the top of it starts at firstMegabyteEnd - size.
constexpr std::uint32_t firstMegabyteEnd = 0x100000;
inline std::uint32_t startEndingAtFirstMegabyteEnd(std::size_t size) {
  return static_cast<std::uint32_t>(firstMegabyteEnd - size);
}

// Each reader finds its containers anywhere in the file and adds their modules and notes.
void readLhaMembers(Unpacking& unpacking);
void readModuleDirectories(Unpacking& unpacking);
void readLh5Streams(Unpacking& unpacking);
void readBcp(Unpacking& unpacking);
void readNibbleLz(Unpacking& unpacking);

// Every reader over `unpacking.file`, the modules in file order, then a recovery piece that is a
// whole set on its own joined (unless inside a set already). Notes past maxNotes are counted.
void unpackInto(Unpacking& unpacking);

// The recovery set of `pieces` joined into one more container of `unpacking`'s input, in the
// layout whose modules decode with nothing left over: its modules added (the joined image
// first), or one note.
void joinRecoverySetInto(Unpacking& unpacking, std::span<const RecoveryPiece> pieces);

// What a top-level unpacking gives: its result with one note for the notes past maxNotes.
UnpackResult finishUnpacking(Unpacking& unpacking);

}  // namespace fdpt::firmware
