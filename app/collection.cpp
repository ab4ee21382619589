#include "app/collection.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "app/chip_pairs.h"
#include "app/messages.h"
#include "app/ordered_run.h"
#include "bios/image_files.h"
#include "bios/recovery_files.h"
#include "bios/rom.h"
#include "listing/json_writer.h"
#include "listing/listing.h"
#include "listing/summary.h"
#include "listing/text_writer.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

namespace fs = std::filesystem;

std::string errorText(const std::error_code& error) { return error.message(); }

bool namesAFirstPiece(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".bio";
}

// The later pieces of the sets whose first pieces are among `paths`: listed with their set.
void takePieces(const std::vector<std::string>& paths, std::set<std::string>& taken) {
  for (const std::string& path : paths)
    if (namesAFirstPiece(path))
      for (std::string& piece : recoverySetFiles(path)) taken.insert(fs::path(piece).lexically_normal());
}

struct Walk {
  const std::function<void(CollectionFile)>& add;
  EntryLayout layout;
  std::set<std::string> taken;

  bool isTaken(const std::string& path) const { return taken.count(fs::path(path).lexically_normal()) > 0; }

  // Hands on `paths` in order: a folder walked where it stands, the files with the chips of a
  // pair among them as one. Each is a folder, a file (an empty error) or a path that failed.
  void handOn(const std::vector<std::pair<std::string, std::string>>& paths,
              const std::vector<bool>& folders) {
    std::vector<CollectionFile> files;
    std::vector<std::optional<std::size_t>> fileAt(paths.size());
    for (std::size_t at = 0; at < paths.size(); ++at)
      if (!folders[at] && !(paths[at].second.empty() && isTaken(paths[at].first))) {
        fileAt[at] = files.size();
        files.push_back({paths[at].first, paths[at].second});
      }
    const std::vector<bool> leaving = pairChips(files, layout);
    for (std::size_t at = 0; at < paths.size(); ++at)
      if (folders[at])
        folder(paths[at].first);
      else if (fileAt[at] && !leaving[*fileAt[at]])
        add(std::move(files[*fileAt[at]]));
  }

  // A folder's files are handed on as soon as it is read, before its subfolders are: the work
  // on them goes on while the walk does. Pieces of a set lie in its folder.
  void folder(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> names;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
      names.push_back(entry->path());
    if (error) {
      add({folder.string(), fileNameInMessage(folder.string()) + ": " + errorText(error)});
      return;
    }
    std::sort(names.begin(), names.end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().string() < b.filename().string();
    });
    std::vector<fs::file_status> kinds(names.size());
    std::vector<std::error_code> statusErrors(names.size());
    std::vector<std::string> files;
    for (std::size_t at = 0; at < names.size(); ++at) {
      kinds[at] = fs::symlink_status(names[at], statusErrors[at]);
      if (!statusErrors[at] && fs::is_regular_file(kinds[at])) files.push_back(names[at].string());
    }
    takePieces(files, taken);
    std::vector<std::pair<std::string, std::string>> paths;
    std::vector<bool> folders;
    for (std::size_t at = 0; at < names.size(); ++at) {
      const fs::path& name = names[at];
      std::error_code statusError;
      const bool isFolder = !statusErrors[at] && fs::is_directory(kinds[at]);
      if (statusErrors[at])
        paths.emplace_back(name.string(),
                           fileNameInMessage(name.string()) + ": " + errorText(statusErrors[at]));
      else if (isFolder || fs::is_regular_file(kinds[at]) ||
               (fs::is_symlink(kinds[at]) && fs::is_regular_file(fs::status(name, statusError))))
        paths.emplace_back(name.string(), "");
      else
        continue;
      folders.push_back(isFolder);
    }
    handOn(paths, folders);
  }
};

std::string withoutFileName(const std::string& message, const std::string& path) {
  const std::string shown = fileNameInMessage(path) + ": ";
  return message.rfind(shown, 0) == 0 ? message.substr(shown.size()) : message;
}

}  // namespace

void walkCollection(const std::vector<std::string>& operands, EntryLayout layout,
                    const std::function<void(CollectionFile)>& add) {
  Walk walk{add, layout, {}};
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> paths;
  std::vector<bool> folders;
  for (const std::string& operand : operands) {
    std::error_code error;
    const fs::file_status status = fs::status(operand, error);
    if (error) {
      paths.emplace_back(operand, fileNameInMessage(operand) + ": " + errorText(error));
    } else {
      paths.emplace_back(operand, "");
      if (!fs::is_directory(status)) files.push_back(operand);
    }
    folders.push_back(!error && fs::is_directory(status));
  }
  takePieces(files, walk.taken);
  walk.handOn(paths, folders);
}

JobWeight collectionWeight(const CollectionFile& file) {
  std::error_code error;
  const std::uintmax_t size = file.error.empty() ? fs::file_size(file.path, error) : 0;
  return {namesAFirstPiece(file.path) ? 1 : 0, error ? 0 : static_cast<std::uint64_t>(size)};
}

CollectionEntry listCollectionFile(const CollectionFile& file, const Options& options) {
  CollectionEntry entry;
  std::string failure = file.error;
  if (failure.empty()) {
    try {
      const RomFiles romFiles{.path = file.path, .oddPath = file.oddPath};
      const RomImage rom = loadRomOrRecoverySet(romFiles);
      ListingSource source{SourceKind::rom, {file.path}};
      if (!file.oddPath.empty()) source.files.push_back(file.oddPath);
      for (const std::string& piece : rom.setFiles) source.files.push_back(piece);
      source.recoverySet = !rom.setFiles.empty();
      Listing listing = listRom(rom, std::move(source), options.layout, std::nullopt);
      listing.notes.insert(listing.notes.begin(), file.notes.begin(), file.notes.end());
      // --fit-image was read into --fit before the run: every file is fitted to the one disk.
      if (options.fit) addFit(listing, *options.fit, options.fitImage);
      if (options.summary)
        entry.out = options.json ? summaryJsonLine(listing, file.path) : summaryText(listing);
      else
        entry.out = options.json ? listingJsonLine(listing, file.path)
                                 : "== " + romNames(romFiles) + "\n" + listingText(listing) + "\n";
      return entry;
    } catch (const MemoryOpenError& error) {
      failure = error.what();
    } catch (const std::bad_alloc&) {
      failure = outOfMemoryText(file.path);
    }
  }
  entry.message = failure;
  if (options.json) entry.out = fileErrorJsonLine(file.path, withoutFileName(failure, file.path));
  return entry;
}

void listCollectionInOrder(const std::vector<std::string>& operands, const Options& options, unsigned workers,
                           const std::function<void(const CollectionEntry&)>& emit,
                           const std::function<void(std::size_t done, std::size_t found)>& progress) {
  OrderedRun<CollectionFile, CollectionEntry> run;
  run.walk = [&](const OrderedRun<CollectionFile, CollectionEntry>::Add& add) {
    walkCollection(operands, options.layout, [&](CollectionFile file) {
      const JobWeight weight = collectionWeight(file);
      add(std::move(file), weight);
    });
  };
  run.work = [&](const CollectionFile& file) { return listCollectionFile(file, options); };
  run.size = [](const CollectionEntry& entry) { return entry.out.size() + entry.message.size(); };
  run.handOn = emit;
  run.progress = progress;
  runInOrder(run, workers);
}

}  // namespace fdpt
