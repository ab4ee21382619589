/*
 * Expands the operands into an ordered list of files, then lists these on several threads while
 * the results still come out in list order. A path that fails during the walk stays in the list
 * with its error, so its message appears at its own place. Workers claim indexes into the list and
 * store each result in the slot of the same index; the calling thread empties the slots from the
 * front. One mutex guards the counters, the slots and the stop flag, and one condition variable
 * wakes both sides.
 */
#include "app/collection.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "bios/image_files.h"
#include "bios/recovery_files.h"
#include "bios/rom.h"
#include "listing/json_writer.h"
#include "listing/listing.h"
#include "listing/text_writer.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

namespace fs = std::filesystem;

std::string errorText(const std::error_code& error) { return error.message(); }

void walkFolder(const fs::path& folder, std::vector<CollectionFile>& files) {
  std::error_code error;
  std::vector<fs::path> names;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    names.push_back(entry->path());
  // An error part way through the folder drops the names read so far: the folder then stands in
  // the list as a single failed entry.
  if (error) {
    files.push_back({folder.string(), folder.string() + ": " + errorText(error)});
    return;
  }
  // Directory iteration has no defined order, so sorting makes runs repeatable. The comparison is
  // by byte: "B" (42h) comes before "a" (61h).
  std::sort(names.begin(), names.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  for (const fs::path& name : names) {
    std::error_code statusError;
    // Looks at the link itself, not its target, so a link back to a parent folder cannot make the
    // recursion endless.
    const fs::file_status own = fs::symlink_status(name, statusError);
    if (statusError) {
      files.push_back({name.string(), name.string() + ": " + errorText(statusError)});
    } else if (fs::is_directory(own)) {
      walkFolder(name, files);
    } else if (fs::is_symlink(own)) {
      // A link whose target is missing or is a folder gets no entry.
      if (fs::is_regular_file(fs::status(name, statusError))) files.push_back({name.string(), ""});
    } else if (fs::is_regular_file(own)) {
      files.push_back({name.string(), ""});
    }
  }
}

bool namesAFirstPiece(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char above 7Fh may have; hence the
  // cast through unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".bio";
}

// The JSON line carries the file name in a field of its own, so the prefix is cut from the
// message: "a.rom: too short" becomes "too short". A message that starts otherwise is returned
// whole.
std::string withoutFileName(const std::string& message, const std::string& path) {
  const std::string shown = fileNameInMessage(path) + ": ";
  return message.rfind(shown, 0) == 0 ? message.substr(shown.size()) : message;
}

}  // namespace

std::vector<CollectionFile> collectionFiles(const std::vector<std::string>& operands) {
  std::vector<CollectionFile> files;
  for (const std::string& operand : operands) {
    std::error_code error;
    // Follows links, so an operand that is itself a link to a folder is walked, unlike a link met
    // inside a folder.
    const fs::file_status status = fs::status(operand, error);
    if (error)
      files.push_back({operand, fileNameInMessage(operand) + ": " + errorText(error)});
    else if (fs::is_directory(status))
      walkFolder(operand, files);
    else
      files.push_back({operand, ""});
  }
  // The pieces are collected in full before anything is erased, since a later piece may stand
  // ahead of its first piece in the list. Paths are compared in normal form, so "./roms/a" and
  // "roms/a" match; links are not resolved.
  std::set<std::string> taken;
  for (const CollectionFile& file : files)
    if (file.error.empty() && namesAFirstPiece(file.path))
      for (std::string& piece : recoverySetFiles(file.path)) taken.insert(fs::path(piece).lexically_normal());
  if (!taken.empty())
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const CollectionFile& file) {
                                 return taken.count(fs::path(file.path).lexically_normal()) > 0;
                               }),
                files.end());
  return files;
}

// Runs on worker threads, where an escaping exception would end the program, so an unusable file
// and a lack of memory become messages in the entry.
CollectionEntry listCollectionFile(const CollectionFile& file, const Options& options) {
  CollectionEntry entry;
  std::string failure = file.error;
  if (failure.empty()) {
    try {
      const RomImage rom = loadRom({file.path, "", std::nullopt, true, true});
      ListingSource source{SourceKind::rom, {file.path}};
      for (const std::string& piece : rom.setFiles) source.files.push_back(piece);
      source.recoverySet = !rom.setFiles.empty();
      const Listing listing = listRom(rom, std::move(source), options.layout, std::nullopt);
      entry.out = options.json ? listingJsonLine(listing, file.path)
                               : "== " + fileNameInMessage(file.path) + "\n" + listingText(listing) + "\n";
      return entry;
    } catch (const MemoryOpenError& error) {
      failure = error.what();
    } catch (const std::bad_alloc&) {
      failure = fileNameInMessage(file.path) + ": " + std::strerror(ENOMEM);
    }
  }
  // With --json a failure fills both fields: the message for stderr and an error object that keeps
  // the file's place in the output. As text, out stays empty.
  entry.message = failure;
  if (options.json) entry.out = fileErrorJsonLine(file.path, withoutFileName(failure, file.path));
  return entry;
}

void listCollectionInOrder(const std::vector<CollectionFile>& files, const Options& options, unsigned workers,
                           const std::function<void(const CollectionEntry&)>& emit,
                           const std::function<void(std::size_t done)>& progress) {
  workers = std::max(1u, workers);
  // With 4 workers the window is 8: files 0 to 7 may be taken at once, and file 8 waits until file
  // 0 has been emitted. This bounds the results held in memory when a slow file is at the front.
  const std::size_t window = 2 * std::size_t{workers};  // files taken but not yet handed on
  std::mutex mutex;
  std::condition_variable changed;
  // Sized before the threads start and never resized, so a slot keeps its address while others are
  // filled.
  std::vector<std::optional<CollectionEntry>> done(files.size());
  std::size_t next = 0;
  std::size_t emitted = 0;
  bool stopping = false;

  const auto work = [&] {
    for (;;) {
      std::size_t index;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || next >= files.size() || next < emitted + window; });
        if (stopping || next >= files.size()) return;
        index = next++;
      }
      // The slow part runs without the lock, so workers hold each other up just for the claim and
      // the store.
      CollectionEntry entry = listCollectionFile(files[index], options);
      {
        std::lock_guard lock(mutex);
        done[index] = std::move(entry);
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned worker = 0; worker < workers; ++worker) threads.emplace_back(work);

  std::exception_ptr failure;
  try {
    while (emitted < files.size()) {
      std::optional<CollectionEntry> entry;
      {
        std::unique_lock lock(mutex);
        // The time limit lets progress be called about ten times a second even while the file at
        // the front is still being read.
        changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done[emitted].has_value(); });
        if (done[emitted]) entry = std::move(done[emitted]);
        // An optional that was moved from still holds a value, so the slot is emptied explicitly.
        done[emitted].reset();
      }
      if (entry) {
        emit(*entry);
        {
          // Workers read emitted in their wait condition, so it changes under the lock; this
          // thread alone writes it and may read it without. The increment moves the window on by
          // one file.
          std::lock_guard lock(mutex);
          ++emitted;
        }
        changed.notify_all();
      }
      progress(emitted);
    }
  } catch (...) {
    // Kept until the workers are joined: they use this function's locals, and destroying a
    // joinable thread would end the program.
    failure = std::current_exception();
  }
  {
    // Reached after a normal end too. A worker in the middle of a file finishes it before it sees
    // the flag.
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace fdpt
