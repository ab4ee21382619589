#include "app/collection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "app/chip_pairs.h"
#include "app/decoding_budget.h"
#include "app/folder_names.h"
#include "app/messages.h"
#include "app/ordered_run.h"
#include "bios/image_files.h"
#include "bios/recovery_files.h"
#include "bios/rom.h"
#include "firmware/firmware.h"
#include "listing/json_writer.h"
#include "listing/listing.h"
#include "listing/summary.h"
#include "listing/text_writer.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

namespace fs = std::filesystem;

std::string errorText(const std::error_code& error) { return error.message(); }

// The later pieces of the sets whose first pieces are among `paths`: listed with their set.
void takePieces(const std::vector<std::string>& paths, std::set<std::string>& taken) {
  for (const std::string& path : paths)
    if (namesAFirstPiece(path))
      for (std::string& piece : recoverySetFiles(path)) taken.insert(fs::path(piece).lexically_normal());
}

// A symbolic link whose target cannot be had: what a note says of it.
std::string brokenLinkText(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return "a symbolic link to nothing";
  if (error == std::errc::too_many_symbolic_link_levels) return "a symbolic link that loops";
  return "a symbolic link that cannot be followed (" + errorText(error) + ")";
}

// One name of a folder, as the walk keeps it until it is handed on: names only, so that a walk
// deep into nested folders holds memory in proportion to the names, not to their paths.
struct WalkEntry {
  std::string name{};
  std::string error{};  // why it cannot be read, without its name
  bool folder = false;
  bool brokenLink = false;
  bool taken = false;  // a later piece of a recovery set listed with its first
  std::shared_ptr<FolderPairing> pairing{};
  std::size_t pairingIndex = 0;
  std::optional<std::uint64_t> size{};  // of a regular file, or of a link's target
  bool linked = false;                  // a link to a regular file
};

// The walk, folder by folder without recursion: each open folder's names not yet handed on,
// and the one path of the folder being read.
class Walk {
 public:
  Walk(EntryLayout layout, const std::function<void(CollectionFile)>& add) : layout_(layout), add_(add) {}

  // The operands: files and folders as the command line names them.
  void operands(const std::vector<std::string>& names) {
    std::vector<WalkEntry> entries;
    std::vector<std::string> files;
    for (const std::string& name : names) {
      std::error_code error;
      struct stat status {};
      if (::stat(name.c_str(), &status) != 0) error.assign(errno, std::generic_category());
      WalkEntry entry{name, error ? errorText(error) : "", !error && S_ISDIR(status.st_mode)};
      if (!error && S_ISREG(status.st_mode)) entry.size = static_cast<std::uint64_t>(status.st_size);
      if (entry.error.empty() && !entry.folder) files.push_back(name);
      entries.push_back(std::move(entry));
    }
    takePieces(files, taken_);
    open("", std::move(entries), nullptr);
    run();
  }

 private:
  struct Frame {
    std::vector<WalkEntry> entries;
    std::size_t next = 0;
    std::size_t pathLength = 0;                // of `path_` while this folder's names are handed on
    std::shared_ptr<const HeldFolder> held{};  // while names are left to open from it
  };

  struct ReadFolder {
    std::vector<WalkEntry> entries;
    std::shared_ptr<const HeldFolder> held;
  };

  std::string pathOf(const std::string& name) const { return pathInFolder(path_, name); }

  bool isTaken(const std::string& path) const { return taken_.count(fs::path(path).lexically_normal()) > 0; }

  // A folder's names once read: the pieces of its sets left out, the files that may be chips of
  // a pair given the folder's pairing, made when it is first asked for.
  void open(const std::string& name, std::vector<WalkEntry> entries, std::shared_ptr<const HeldFolder> held) {
    if (!name.empty()) path_ = pathOf(name);
    std::vector<CollectionFile> files;
    std::vector<std::size_t> fileEntries;
    for (std::size_t at = 0; at < entries.size(); ++at)
      if (!entries[at].folder && !entries[at].brokenLink && entries[at].error.empty()) {
        files.push_back({.path = pathOf(entries[at].name), .size = entries[at].size, .folder = held});
        fileEntries.push_back(at);
      }
    for (std::size_t index = 0; index < files.size(); ++index)
      entries[fileEntries[index]].taken = isTaken(files[index].path);
    for (const std::vector<std::size_t>& group : chipGroups(files)) {
      std::vector<CollectionFile> chips;
      for (const std::size_t index : group) chips.push_back(files[index]);
      const auto pairing = std::make_shared<FolderPairing>(std::move(chips), layout_);
      for (std::size_t member = 0; member < group.size(); ++member) {
        WalkEntry& entry = entries[fileEntries[group[member]]];
        entry.pairing = pairing;
        entry.pairingIndex = member;
      }
    }
    frames_.push_back({std::move(entries), 0, path_.size(), std::move(held)});
  }

  // Reads the folder at `path`: its names in order and what each is. A folder's own list says
  // which names are folders; every other name's status is asked of the open folder.
  std::optional<ReadFolder> read(const std::string& path, const HeldFolder* parent) {
    OpenFolder folder(path, parent);
    if (folder.error()) {
      add_({path, fileNameInMessage(path) + ": " + errorText(folder.error())});
      return std::nullopt;
    }
    std::vector<WalkEntry> entries;
    std::vector<std::string> files;
    for (FolderName& name : folder.names()) {
      WalkEntry entry{std::move(name.name)};
      entry.folder = name.folder;
      if (!entry.folder && !readStatus(folder, path, entry)) continue;
      if (entry.size && !entry.linked) files.push_back(pathInFolder(path, entry.name));
      entries.push_back(std::move(entry));
    }
    takePieces(files, taken_);
    return ReadFolder{std::move(entries), folder.hold()};
  }

  // What a name not listed as a folder is: false for one the walk passes over (a link to a
  // folder, a named pipe, a device).
  static bool readStatus(const OpenFolder& folder, const std::string& path, WalkEntry& entry) {
    const std::string full = pathInFolder(path, entry.name);
    struct stat own {};
    if (const std::error_code error = folder.status(full, false, own)) {
      entry.error = errorText(error);
      return true;
    }
    if (S_ISDIR(own.st_mode)) {
      entry.folder = true;
      return true;
    }
    if (S_ISREG(own.st_mode)) {
      entry.size = static_cast<std::uint64_t>(own.st_size);
      return true;
    }
    if (!S_ISLNK(own.st_mode)) return false;
    struct stat target {};
    if (const std::error_code error = folder.status(full, true, target)) {
      entry.brokenLink = true;
      entry.error = brokenLinkText(error);
      return true;
    }
    if (!S_ISREG(target.st_mode)) return false;  // a link to a folder is not followed
    entry.size = static_cast<std::uint64_t>(target.st_size);
    entry.linked = true;
    return true;
  }

  void run() {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next == frame.entries.size()) {
        frames_.pop_back();
        path_.resize(frames_.empty() ? 0 : frames_.back().pathLength);
        continue;
      }
      path_.resize(frame.pathLength);
      WalkEntry entry = std::move(frame.entries[frame.next++]);
      const std::string path = pathOf(entry.name);
      // A folder's last name lets it go before the walk goes down: the folders held are those
      // with names left, and files waiting to be read.
      const std::shared_ptr<const HeldFolder> held =
          frame.next == frame.entries.size() ? std::move(frame.held) : frame.held;
      if (entry.folder) {
        if (auto folder = read(path, held.get()))
          open(entry.name, std::move(folder->entries), std::move(folder->held));
      } else if (entry.brokenLink) {
        add_({.path = path, .note = fileNameInMessage(path) + ": skipped: " + entry.error});
      } else if (!entry.error.empty()) {
        add_({path, fileNameInMessage(path) + ": " + entry.error});
      } else if (entry.taken) {
        add_({.path = path, .piece = true});
      } else {
        add_({.path = path,
              .pairing = std::move(entry.pairing),
              .pairingIndex = entry.pairingIndex,
              .size = entry.size,
              .folder = held});
      }
    }
  }

  EntryLayout layout_;
  const std::function<void(CollectionFile)>& add_;
  std::set<std::string> taken_;
  std::vector<Frame> frames_;
  std::string path_;  // of the folder whose names are handed on; empty for the operands
};

// The JSON line carries the file name in a field of its own, so the prefix is cut from the
// message: "a.rom: too short" becomes "too short". A message that starts otherwise is returned
// whole.
std::string withoutFileName(const std::string& message, const std::string& path) {
  const std::string shown = fileNameInMessage(path) + ": ";
  return message.rfind(shown, 0) == 0 ? message.substr(shown.size()) : message;
}

// The pairing's outcome for a file handed on before it, or nothing when the file is listed
// with the pair before it.
std::optional<CollectionFile> afterPairing(CollectionFile file) {
  if (!file.pairing) return file;
  return file.pairing->outcome(file.pairingIndex);
}

// A file's entry, or none for a chip listed with the pair before it.
using ListedFile = std::optional<CollectionEntry>;

}  // namespace

void walkCollection(const std::vector<std::string>& operands, EntryLayout layout,
                    const std::function<void(CollectionFile)>& add) {
  const std::function<void(CollectionFile)> paired = [&](CollectionFile file) {
    if (file.piece) return;
    if (std::optional<CollectionFile> listed = afterPairing(std::move(file))) add(std::move(*listed));
  };
  Walk(layout, paired).operands(operands);
}

JobWeight collectionWeight(const CollectionFile& file) {
  if (file.piece) return {};  // read with its set
  std::error_code error;
  const std::uintmax_t size = !file.error.empty() ? 0
                              : file.size         ? *file.size
                                                  : fs::file_size(file.path, error);
  return {namesAFirstPiece(file.path) ? 1 : 0, error ? 0 : static_cast<std::uint64_t>(size)};
}

CollectionListing readCollectionFile(const CollectionFile& file, const Options& options) {
  CollectionListing listed;
  listed.failure = file.error;
  if (!listed.failure.empty() || !file.note.empty()) return listed;
  try {
    const RomFiles romFiles{
        .path = file.path, .oddPath = file.oddPath, .folder = file.folder ? file.folder->fd() : -1};
    const RomImage rom = loadRomOrRecoverySet(romFiles);
    ListingSource source{SourceKind::rom, {file.path}};
    if (!file.oddPath.empty()) source.files.push_back(file.oddPath);
    for (const std::string& piece : rom.setFiles) source.files.push_back(piece);
    source.recoverySet = !rom.setFiles.empty();
    Listing listing = listRom(rom, std::move(source), options.layout, std::nullopt);
    listing.notes.insert(listing.notes.begin(), file.notes.begin(), file.notes.end());
    // --fit-image was read into --fit before the run: every file is fitted to the one disk.
    if (options.fit) addFit(listing, *options.fit, options.fitImage);
    listed.listing = std::move(listing);
    listed.names = romNames(romFiles);
  } catch (const MemoryOpenError& error) {
    listed.failure = error.what();
  } catch (const std::bad_alloc&) {
    listed.failure = outOfMemoryText(file.path);
  }
  return listed;
}

CollectionEntry collectionEntry(const CollectionFile& file, const CollectionListing& listed, bool json,
                                bool summary) {
  CollectionEntry entry;
  if (!file.note.empty()) {
    entry.note = file.note;
    return entry;
  }
  if (listed.listing) {
    const Listing& listing = *listed.listing;
    if (summary)
      entry.out = json ? summaryJsonLine(listing, file.path) : summaryText(listing);
    else
      entry.out = json ? listingJsonLine(listing, file.path)
                       : "== " + listed.names + "\n" + listingText(listing) + "\n";
    return entry;
  }
  entry.message = listed.failure;
  if (json) entry.out = fileErrorJsonLine(file.path, withoutFileName(listed.failure, file.path));
  return entry;
}

CollectionEntry listCollectionFile(const CollectionFile& file, const Options& options, bool* table) {
  try {
    const CollectionListing listed = readCollectionFile(file, options);
    if (table != nullptr) *table = listed.listing && listed.listing->table;
    return collectionEntry(file, listed, options.json, options.summary);
  } catch (const std::bad_alloc&) {
    // The writing ran out, not the reading: still that file's line.
    CollectionListing failed;
    failed.failure = outOfMemoryText(file.path);
    return collectionEntry(file, failed, options.json, options.summary);
  }
}

void listCollectionInOrder(const std::vector<std::string>& operands, const Options& options, unsigned workers,
                           const std::function<void(const CollectionEntry&)>& emit,
                           const std::function<void(std::size_t done, std::size_t found)>& progress,
                           std::optional<std::size_t> decodingShare,
                           const std::function<void()>& beforeWait) {
  DecodingBudget decoding(decodingShare.value_or(firmware::maxUnpackedTotal / std::max(workers, 1u)));
  const auto list = [&](const CollectionFile& file, bool* table = nullptr) {
    const DecodingBudget::Turn turn(decoding);
    return listCollectionFile(file, options, table);
  };
  OrderedRun<CollectionFile, ListedFile> run;
  run.walk = [&](const OrderedRun<CollectionFile, ListedFile>::Add& add) {
    Walk(options.layout, [&](CollectionFile file) {
      const JobWeight weight = collectionWeight(file);
      add(std::move(file), weight);
    }).operands(operands);
  };
  // A file that may be a chip is listed alone first: nearly every such file holds a table of
  // its own, and then is no chip. One that holds none asks its group's pairing, made by the
  // first to ask (on every core; the others wait for it), outside its hold on the decoding
  // budget, which the pairing's own reading does not take from.
  run.work = [&](const CollectionFile& file) -> ListedFile {
    if (file.piece) return std::nullopt;
    bool table = false;
    CollectionEntry alone = list(file, &table);
    if (!file.pairing) return alone;
    if (table) {
      file.pairing->holdsTableAlone(file.pairingIndex);
      return alone;
    }
    const std::optional<CollectionFile> paired = afterPairing(file);
    if (!paired) return std::nullopt;
    if (paired->oddPath.empty() && paired->notes.empty()) return alone;
    return list(*paired);
  };
  run.size = [](const ListedFile& listed) {
    return listed ? listed->out.size() + listed->message.size() : 0;
  };
  run.handOn = [&](ListedFile& listed) {
    if (listed) emit(*listed);
  };
  run.progress = progress;
  run.beforeWait = beforeWait;
  runInOrder(run, workers);
}

}  // namespace fdpt
