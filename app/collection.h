#pragma once
// A collection listed in one run: every file of the files and folders the command line names,
// each read as --rom reads it, on every allowed core, the output in their order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job_queue.h"
#include "listing/listing.h"

namespace fdpt {

class FolderPairing;
class HeldFolder;

// A file to list, or a path that could not be walked (then `error` says why); for a two-chip
// set found in a folder, `path` is its even chip.
struct CollectionFile {
  std::string path;
  std::string error{};
  std::string oddPath{};
  std::vector<std::string> notes{};  // for its listing, before the notes of its own
  std::string note{};                // instead of a listing: why a name of a folder was skipped
  // A file that may be a chip of a pair, handed on before its folder's pairing is known: its
  // candidate there. The pairing's outcome is what is listed.
  std::shared_ptr<FolderPairing> pairing{};
  std::size_t pairingIndex = 0;
  // A later piece of a recovery set whose first piece is among the files: read with its set,
  // nothing listed of its own, and still a file the run counts as done.
  bool piece = false;
  // The size the walk found, when it found a regular file there (or a link to one): what the
  // file is weighed and grouped by, without asking again.
  std::optional<std::uint64_t> size{};
  // The folder that holds `path` (and `oddPath`), where it is held open to open them from.
  std::shared_ptr<const HeldFolder> folder{};
};

// Calls `add` with the files of `operands` in order: a file as it is named, a folder walked
// recursively in name order (files only; links to folders are not followed, links to files
// are), each folder's files as soon as that folder is read. The later pieces of a recovery set
// whose first piece (.BIO) is among them are left out: the set is listed once. The two chips of
// a set among the files of one folder are handed on as one (pairChips, in `layout`).
void walkCollection(const std::vector<std::string>& operands, EntryLayout layout,
                    const std::function<void(CollectionFile)>& add);

// Which files a collection starts first: recovery sets, then the larger (flash images, which
// hold the most to decode); the size also counts against the bytes worked on at once.
JobWeight collectionWeight(const CollectionFile& file);

// What one file of a collection gives: its text or JSON line, and its message when it cannot
// be read.
struct CollectionEntry {
  std::string out;
  std::string message;  // for stderr (after the prefix), empty when the file was read
  std::string note;     // for stderr, a name skipped (a link to nothing): the run goes on as well
};

// What one file of a collection gives, read once, before it is written: its listing (with the
// disk of --fit fitted to it), or why it gives none (nothing is read for a name skipped).
struct CollectionListing {
  std::optional<Listing> listing;
  std::string names;    // of the file or the two chips, as the text's "== " line gives them
  std::string failure;  // for stderr (after the prefix), when the file could not be read
};

CollectionListing readCollectionFile(const CollectionFile& file, const Options& options);

// The entry written as text or as a JSON line, whole or as its summary.
CollectionEntry collectionEntry(const CollectionFile& file, const CollectionListing& listed, bool json,
                                bool summary);

// readCollectionFile, then collectionEntry as the options ask; `table`, when given, says
// whether a table was found.
CollectionEntry listCollectionFile(const CollectionFile& file, const Options& options, bool* table = nullptr);

// Lists the files of `operands` on `workers` threads while they are walked, and hands each
// entry to `emit` in the files' order; `progress` is told how many files are done of those found
// so far, from the calling thread, each file once (the second chip of a pair and the later
// pieces of a set too, each done in its place in the walk). An exception from `emit` stops the
// run and is thrown on. Each worker decodes `decodingShare` bytes of a file without waiting (see
// DecodingBudget); by default its part of one file's budget. `beforeWait`, when given, is
// called on the calling thread before it waits for the workers, every entry done so far emitted.
void listCollectionInOrder(const std::vector<std::string>& operands, const Options& options, unsigned workers,
                           const std::function<void(const CollectionEntry&)>& emit,
                           const std::function<void(std::size_t done, std::size_t found)>& progress,
                           std::optional<std::size_t> decodingShare = std::nullopt,
                           const std::function<void()>& beforeWait = {});

}  // namespace fdpt
