#pragma once
// Two-chip ROM sets as people keep them: the even and the odd chip side by side in one folder,
// and two files given as one with --rom and --rom-odd.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/collection.h"
#include "bios/drive_entry.h"

namespace fdpt {

// Why two files named as a two-chip pair are not one: one file given twice, or chips of
// different sizes; empty when they may be (a file that cannot be read is said when it is read).
std::string notAChipPair(const std::string& even, const std::string& odd);

// Whether two file names differ only in a token that tells the chips of a pair apart: one
// alphanumeric run, EVEN/ODD, LO/HI, L/H, a board's socket numbers (U27/U47 ...), or part
// numbers of at least four digits one apart (00F2092/00F2093). Letter case aside.
bool namesTellAChipPair(std::string_view first, std::string_view second);

// Pairs the chips among `files`. Two files of one folder pair when they are the same size,
// neither holds a table alone, their interleaved image holds one in exactly one order, and
// something beside the table says they belong together: their bytes adding up to 0 modulo 256
// (where not each chip alone does), or their names (namesTellAChipPair). Files with the same
// bytes count once. Chips of two versions kept in one folder also hold the table interleaved,
// so a file with more than one such partner is paired with none and gets a note naming them.
// A pair takes the place of its first file, its even chip as `path` and the odd as `oddPath`;
// the files listed so with a pair before them are those the answer marks. The files marked in
// `holdingTables` are known to hold a table alone: they are not read.
std::vector<bool> pairChips(std::vector<CollectionFile>& files, EntryLayout layout,
                            const std::vector<bool>& holdingTables = {});

// The files pairChips may pair, by their indices: those of a chip's size with another of the
// same size in their folder, a group for each folder and size, each paired apart from the
// others. Every other file is listed as it is, whatever the pairing finds.
std::vector<std::vector<std::size_t>> chipGroups(const std::vector<CollectionFile>& files);

// The pairing of one group of candidates, made once, when it is first asked for, so that the
// folder's files may be handed on (and read) before it is known.
class FolderPairing {
 public:
  FolderPairing(std::vector<CollectionFile> candidates, EntryLayout layout)
      : files_(std::move(candidates)),
        layout_(layout),
        holdingTables_(std::make_unique<std::atomic<bool>[]>(files_.size())) {}

  // The candidate at `index` was found to hold a table alone when it was listed (on any
  // thread): if the pairing is still to be made, it does not read that file.
  void holdsTableAlone(std::size_t index);

  // The candidate at `index` as the pairing leaves it (a pair in place of its first file, the
  // notes the pairing gives it), or nothing when it is listed with the pair before it.
  std::optional<CollectionFile> outcome(std::size_t index);

 private:
  std::once_flag paired_;
  std::vector<CollectionFile> files_;
  std::vector<bool> leaving_;
  EntryLayout layout_;
  // As told before the pairing, by any worker: flags of their own rather than a lock every
  // worker would take for nearly every file of the group. One told while the pairing is made
  // is read or not; the pairing reads an unmarked file itself and finds the same.
  std::unique_ptr<std::atomic<bool>[]> holdingTables_;
};

}  // namespace fdpt
