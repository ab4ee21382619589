#include "app/chip_pairs.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "app/ordered_run.h"
#include "app/run_threads.h"
#include "bios/image_files.h"
#include "bios/recovery_files.h"
#include "bios/rom.h"
#include "bios/rom_scan.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

// Chips of the period hold 8 to 128 KiB; a file larger than this is no chip of a pair.
constexpr std::uint64_t largestChip = 256 * 1024;

std::string lowered(std::string_view text) {
  std::string low(text);
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low;
}

bool isAlphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A name as alphanumeric runs and the single characters between them, in lower case.
std::vector<std::string> nameTokens(std::string_view name) {
  std::vector<std::string> tokens;
  for (std::size_t at = 0; at < name.size();) {
    std::size_t end = at + 1;
    if (isAlphanumeric(name[at]))
      while (end < name.size() && isAlphanumeric(name[end])) ++end;
    tokens.push_back(lowered(name.substr(at, end - at)));
    at = end;
  }
  return tokens;
}

// Tokens that name the even and the odd chip (in either order) on the labels and in the dumps
// people keep: byte halves, and the sockets of the boards that held such pairs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> chipTokens{{
    {"even", "odd"},
    {"lo", "hi"},
    {"low", "high"},
    {"l", "h"},
    {"u27", "u47"},
    {"u17", "u18"},
    {"u8", "u10"},
    {"rom2", "rom4"},
}};

// Part numbers of a pair's two chips: the same letters before at least four digits, one apart.
bool consecutivePartNumbers(const std::string& first, const std::string& second) {
  constexpr std::size_t leastDigits = 4;
  const auto digitsFrom = [](const std::string& token) {
    std::size_t at = token.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(token[at - 1]))) --at;
    return at;
  };
  const std::size_t from = digitsFrom(first);
  if (from != digitsFrom(second) || first.size() - from < leastDigits || first.size() - from > 18 ||
      first.compare(0, from, second, 0, from) != 0)
    return false;
  const std::uint64_t a = std::stoull(first.substr(from));
  const std::uint64_t b = std::stoull(second.substr(from));
  return a + 1 == b || b + 1 == a;
}

// The two tokens in which the names differ, when they differ only in one that tells chips
// apart.
std::optional<std::pair<std::string, std::string>> chipTokensOf(std::string_view first,
                                                                std::string_view second) {
  const std::vector<std::string> a = nameTokens(first);
  const std::vector<std::string> b = nameTokens(second);
  if (a.size() != b.size()) return std::nullopt;
  std::optional<std::size_t> differing;
  for (std::size_t index = 0; index < a.size(); ++index)
    if (a[index] != b[index]) {
      if (differing) return std::nullopt;
      differing = index;
    }
  if (!differing) return std::nullopt;
  const std::string& x = a[*differing];
  const std::string& y = b[*differing];
  const bool named = std::any_of(chipTokens.begin(), chipTokens.end(), [&](const auto& tokens) {
    return (x == tokens.first && y == tokens.second) || (x == tokens.second && y == tokens.first);
  });
  if (!named && !consecutivePartNumbers(x, y)) return std::nullopt;
  // As the names write them.
  const auto original = [](std::string_view name, std::size_t token) {
    std::size_t at = 0;
    for (std::size_t index = 0; index < token; ++index) at += nameTokens(name)[index].size();
    return std::string(name.substr(at, nameTokens(name)[token].size()));
  };
  return std::pair{original(first, *differing), original(second, *differing)};
}

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// What the pairing knows of one file of a group of the same size.
struct Chip {
  std::size_t file = 0;  // its index in the collection
  std::string name;
  std::uint8_t sum = 0;
  std::uint64_t hash = 0;
  std::uint64_t size = 0;
  std::optional<std::size_t> sameAs;  // the first chip of the group with the same bytes
  std::optional<bool> tableAlone;
};

// A file's bytes, read whole into memory that is not cleared first: the read fills it all.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
  bool operator==(const FileBytes& other) const {
    return size == other.size && (size == 0 || std::memcmp(data.get(), other.data.get(), size) == 0);
  }
};

// The file's bytes, or nothing where it cannot be read whole.
std::optional<FileBytes> fileBytes(const std::string& path, std::uint64_t size) {
  try {
    const ReadOnlyFile file(path);
    FileBytes read{.data = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(size)]),
                   .size = static_cast<std::size_t>(size)};
    int error = 0;
    if (!file.readAt(0, read.data.get(), read.size, error)) return std::nullopt;
    return read;
  } catch (const MemoryOpenError&) {
    return std::nullopt;
  }
}

// Whether two files may hold the same bytes (the files are compared whole where they may), eight
// at a time in four lanes that do not wait for each other: a byte-wise hash, or one whose every
// step waits for the multiplication before it, would cost more than reading them.
std::uint64_t contentHash(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t prime = 0x100000001B3u;
  const auto step = [](std::uint64_t hash, const std::uint8_t* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    hash = (hash ^ word) * prime;
    return hash ^ hash >> 29;
  };
  std::uint64_t a = 0xCBF29CE484222325u, b = 1, c = 2, d = 3;
  std::size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32) {
    const std::uint8_t* const words = bytes.data() + at;
    a = step(a, words);
    b = step(b, words + 8);
    c = step(c, words + 16);
    d = step(d, words + 24);
  }
  std::uint64_t hash = ((a * prime ^ b) * prime ^ c) * prime ^ d;
  for (; at < bytes.size(); ++at) hash = (hash ^ bytes[at]) * prime;
  return hash;
}

std::uint8_t byteSum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;  // a chip of 256 KiB of FFh adds up to less than 2^26
  for (const std::uint8_t byte : bytes) sum += byte;
  return static_cast<std::uint8_t>(sum);
}

// Runs `work(0)` .. `work(count - 1)` on the CPUs the process may use, each index once; where no
// thread can be made, on this one.
template <class Work>
void onEveryCore(std::size_t count, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t index; (index = next++) < count;) work(index);
  };
  RunThreads threads;
  const std::size_t wanted = std::min<std::size_t>(count, allowedCpus());
  // Fewer threads where no more can be made, or this one alone.
  while (threads.size() + 1 < wanted && threads.start(run)) {
  }
  run();
  threads.joinAll();
}

bool holdsTable(const RomFiles& files, EntryLayout layout) {
  try {
    return !scanRom(loadRomOrRecoverySet(files), layout).tables.empty();
  } catch (const MemoryOpenError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

struct Partner {
  std::size_t chip = 0;
  bool evenFirst = true;  // whether this chip is the even one
  bool bothOrders = false;
  std::string evidence;
};

class GroupPairing {
 public:
  GroupPairing(std::vector<CollectionFile>& files, EntryLayout layout, std::vector<bool>& leaving)
      : files_(files), layout_(layout), leaving_(leaving) {}

  void pair(std::vector<Chip> chips) {
    chips_ = std::move(chips);
    markSameBytes();
    findPartners();
    // Files taken for copies by their hash are compared byte by byte only where a pairing may
    // follow: in a folder of many copies and no chips that would be reading them all again.
    const bool anyPartner = std::any_of(partners_.begin(), partners_.end(),
                                        [](const auto& partners) { return !partners.empty(); });
    if (anyPartner && !copiesHoldTheSameBytes()) findPartners();
    for (std::size_t a = 0; a < chips_.size(); ++a) settle(a);
  }

 private:
  void markSameBytes() {
    for (std::size_t b = 1; b < chips_.size(); ++b)
      for (std::size_t a = 0; a < b; ++a)
        if (!chips_[a].sameAs && chips_[a].hash == chips_[b].hash && chips_[a].sum == chips_[b].sum) {
          chips_[b].sameAs = a;
          break;
        }
  }

  // False when a file taken for a copy holds other bytes: it then counts as a chip of its own.
  bool copiesHoldTheSameBytes() {
    bool same = true;
    for (std::size_t b = 0; b < chips_.size(); ++b)
      if (chips_[b].sameAs && !sameBytes(*chips_[b].sameAs, b)) {
        chips_[b].sameAs.reset();
        same = false;
      }
    return same;
  }

  void findPartners() {
    partners_.assign(chips_.size(), {});
    for (std::size_t a = 0; a < chips_.size(); ++a)
      for (std::size_t b = a + 1; b < chips_.size(); ++b) consider(a, b);
  }

  bool sameBytes(std::size_t a, std::size_t b) const {
    return fileBytes(path(a), chips_[a].size) == fileBytes(path(b), chips_[b].size);
  }

  const std::string& path(std::size_t chip) const { return files_[chips_[chip].file].path; }

  bool tableAlone(std::size_t chip) {
    if (!chips_[chip].tableAlone)
      chips_[chip].tableAlone = holdsTable({path(chip), "", std::nullopt}, layout_);
    return *chips_[chip].tableAlone;
  }

  std::string evidenceOf(std::size_t a, std::size_t b) const {
    const Chip& x = chips_[a];
    const Chip& y = chips_[b];
    std::string evidence;
    // Where each chip sums to 0 alone, any two do: that says nothing of which belong together.
    if (static_cast<std::uint8_t>(x.sum + y.sum) == 0 && !(x.sum == 0 && y.sum == 0))
      evidence = "their bytes add up to 0 modulo 256";
    if (const auto tokens = chipTokensOf(x.name, y.name))
      evidence += (evidence.empty() ? "" : ", ") + std::string("their names differ only in ") +
                  fileNameInMessage(tokens->first) + "/" + fileNameInMessage(tokens->second);
    return evidence;
  }

  void consider(std::size_t a, std::size_t b) {
    if (chips_[a].sameAs || chips_[b].sameAs) return;
    std::string evidence = evidenceOf(a, b);
    if (evidence.empty() || tableAlone(a) || tableAlone(b)) return;
    const bool aEven = holdsTable({path(a), path(b), std::nullopt}, layout_);
    const bool bEven = holdsTable({path(b), path(a), std::nullopt}, layout_);
    if (!aEven && !bEven) return;
    partners_[a].push_back({b, aEven, aEven && bEven, evidence});
    partners_[b].push_back({a, !aEven, aEven && bEven, std::move(evidence)});
  }

  void settle(std::size_t a) {
    const std::vector<Partner>& mine = partners_[a];
    if (mine.empty()) return;
    const Partner& only = mine.front();
    if (mine.size() == 1 && partners_[only.chip].size() == 1 && !only.bothOrders) {
      if (only.chip > a) join(a, only);
      return;
    }
    std::string names;
    for (std::size_t index = 0; index < mine.size(); ++index)
      names += (index == 0                 ? ""
                : index + 1 == mine.size() ? " or "
                                           : ", ") +
               fileNameInMessage(chips_[mine[index].chip].name);
    files_[chips_[a].file].notes.push_back(
        "may be one chip of a two-chip set with " + names + ", but " +
        (mine.size() == 1 && only.bothOrders && partners_[only.chip].size() == 1
             ? "their image holds a table in both orders"
             : "more than one pairing fits the same size and a table in the interleaved image") +
        ": give the pair with --rom and --rom-odd");
  }

  void join(std::size_t a, const Partner& partner) {
    const std::size_t even = partner.evenFirst ? a : partner.chip;
    const std::size_t odd = partner.evenFirst ? partner.chip : a;
    const std::size_t first = std::min(chips_[a].file, chips_[partner.chip].file);
    const std::size_t second = std::max(chips_[a].file, chips_[partner.chip].file);
    CollectionFile& listed = files_[first];
    const std::string evenPath = path(even);
    const std::string oddPath = path(odd);
    listed.notes.push_back("a two-chip set found in its folder: " + fileNameInMessage(chips_[even].name) +
                           " the even bytes, " + fileNameInMessage(chips_[odd].name) +
                           " the odd, the order in which their interleaved image holds a table; "
                           "the same size, " +
                           partner.evidence);
    listed.path = evenPath;
    listed.oddPath = oddPath;
    leaving_[second] = true;
    for (const Chip& chip : chips_)
      if (chip.sameAs == even || chip.sameAs == odd)
        files_[chip.file].notes.push_back(
            "the same bytes as " + fileNameInMessage(chips_[*chip.sameAs].name) +
            ", listed as a chip of the two-chip set " + fileNameInMessage(chips_[even].name) + " and " +
            fileNameInMessage(chips_[odd].name));
  }

  std::vector<CollectionFile>& files_;
  EntryLayout layout_;
  std::vector<bool>& leaving_;
  std::vector<Chip> chips_;
  std::vector<std::vector<Partner>> partners_;
};

// The size of the regular file at `path`, links followed; none for anything else.
std::optional<std::uint64_t> regularFileSize(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

// The files of each folder by size, in the collection's order: those that may be chips.
using SizeGroups = std::map<std::pair<std::string, std::uint64_t>, std::vector<std::size_t>>;

SizeGroups sizeGroups(const std::vector<CollectionFile>& files) {
  SizeGroups groups;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const CollectionFile& file = files[index];
    if (!file.error.empty() || !file.oddPath.empty()) continue;
    const std::optional<std::uint64_t> size = file.size ? file.size : regularFileSize(file.path);
    if (!size) continue;
    if (*size >= romMinSize / 2 && *size <= largestChip)
      groups[{folderOf(file.path), *size}].push_back(index);
  }
  return groups;
}

}  // namespace

bool namesTellAChipPair(std::string_view first, std::string_view second) {
  return chipTokensOf(first, second).has_value();
}

std::string notAChipPair(const std::string& even, const std::string& odd) {
  struct stat a {};
  struct stat b {};
  if (::stat(even.c_str(), &a) != 0 || ::stat(odd.c_str(), &b) != 0) return "";
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return fileNameInMessage(odd) +
           ": --rom and --rom-odd name the same file; the chips of a pair are two files";
  // An empty file is said as such when it is read.
  if (S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_size != b.st_size && a.st_size != 0 && b.st_size != 0)
    return fileNameInMessage(odd) + ": is " + byteCount(static_cast<std::uint64_t>(b.st_size)) +
           ", the even chip " + fileNameInMessage(even) + " " +
           byteCount(static_cast<std::uint64_t>(a.st_size)) + "; both chips of a pair are the same size";
  return "";
}

std::vector<std::vector<std::size_t>> chipGroups(const std::vector<CollectionFile>& files) {
  std::vector<std::vector<std::size_t>> groups;
  for (auto& [key, members] : sizeGroups(files))
    if (members.size() >= 2) groups.push_back(std::move(members));
  return groups;
}

void FolderPairing::holdsTableAlone(std::size_t index) {
  holdingTables_[index].store(true, std::memory_order_relaxed);
}

std::optional<CollectionFile> FolderPairing::outcome(std::size_t index) {
  std::call_once(paired_, [&] {
    std::vector<bool> holdingTables(files_.size());
    for (std::size_t file = 0; file < files_.size(); ++file)
      holdingTables[file] = holdingTables_[file].load(std::memory_order_relaxed);
    leaving_ = pairChips(files_, layout_, holdingTables);
  });
  if (leaving_[index]) return std::nullopt;
  return files_[index];
}

std::vector<bool> pairChips(std::vector<CollectionFile>& files, EntryLayout layout,
                            const std::vector<bool>& holdingTables) {
  // A file that holds a table alone is no chip, nor a copy of one.
  SizeGroups groups = sizeGroups(files);
  for (auto& [key, members] : groups)
    std::erase_if(members,
                  [&](std::size_t index) { return index < holdingTables.size() && holdingTables[index]; });
  // Every file of a group of two or more is read once for its sum and hash, on every core.
  std::vector<std::optional<Chip>> read(files.size());
  std::vector<std::pair<std::size_t, std::uint64_t>> toRead;
  for (const auto& [key, members] : groups)
    if (members.size() >= 2)
      for (const std::size_t index : members) toRead.emplace_back(index, key.second);
  onEveryCore(toRead.size(), [&](std::size_t job) {
    const auto [index, size] = toRead[job];
    try {
      const auto bytes = fileBytes(files[index].path, size);
      if (!bytes) return;
      read[index] = Chip{.file = index,
                         .name = nameOf(files[index].path),
                         .sum = byteSum(bytes->bytes()),
                         .hash = contentHash(bytes->bytes()),
                         .size = size,
                         .sameAs = std::nullopt,
                         .tableAlone = std::nullopt};
    } catch (const std::bad_alloc&) {
      // Left unpaired: its listing says what it lacks.
    }
  });
  std::vector<bool> leaving(files.size(), false);
  GroupPairing pairing(files, layout, leaving);
  for (const auto& [key, members] : groups) {
    std::vector<Chip> chips;
    for (const std::size_t index : members)
      if (read[index]) chips.push_back(std::move(*read[index]));
    if (chips.size() >= 2) pairing.pair(std::move(chips));
  }
  return leaving;
}

}  // namespace fdpt
