// Two-chip sets found in folders as people keep them: the real pair among chips of another
// version, files with the same bytes, names that tell chips apart, and folders where more than
// one pairing fits, which are left unpaired with a note.
#include "app/chip_pairs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bios_images.h"
#include "support/listing_fixtures.h"

namespace fdpt {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

std::uint8_t sumOf(const Bytes& bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
  return sum;
}

// A 64 KiB BIOS with its table at E401h whose bytes add up to 0, as most real pairs' do.
Bytes summedBios() { return test::summedToZero(test::fortySevenTypeRom()); }

// The same BIOS of another version: other code at the front, the same table.
Bytes otherVersion(Bytes rom, bool summed) {
  for (std::size_t at = 0x100; at < 0x200; ++at) rom[at] = static_cast<std::uint8_t>(rom[at] ^ 0x5A);
  return summed ? test::summedToZero(rom) : rom;
}

Bytes even(const Bytes& rom) { return test::splitIntoChips(rom).first; }
Bytes odd(const Bytes& rom) { return test::splitIntoChips(rom).second; }

// Chips that each add up to 0 alone: any two of them do.
std::pair<Bytes, Bytes> chipsSummedAlone() {
  auto [first, second] = test::splitIntoChips(test::fortySevenTypeRom());
  first[0x4000] = static_cast<std::uint8_t>(first[0x4000] - sumOf(first));
  second[0x4000] = static_cast<std::uint8_t>(second[0x4000] - sumOf(second));
  return {first, second};
}

struct Kept {
  std::string name;
  Bytes bytes;
};

// What a folder's listing takes from the pairing: each file's name, its odd chip's, and the
// start of each note.
struct Listed {
  std::string path;
  std::string oddPath;
  std::vector<std::string> noteStarts;
  friend bool operator==(const Listed&, const Listed&) = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
  out << listed.path << " + '" << listed.oddPath << "'";
  for (const std::string& note : listed.noteStarts) out << " [" << note << "]";
  return out;
}

class ChipPairing : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("fdpt-chip-pairs-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<Listed> paired(const std::vector<Kept>& files, const std::vector<bool>& holdingTables = {}) {
    std::vector<CollectionFile> collection;
    for (const Kept& file : files) {
      std::ofstream(folder_ / file.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.bytes.data()),
                 static_cast<std::streamsize>(file.bytes.size()));
      collection.push_back({(folder_ / file.name).string(), ""});
    }
    const std::vector<bool> leaving = pairChips(collection, EntryLayout::at, holdingTables);
    std::vector<Listed> listed;
    for (std::size_t index = 0; index < collection.size(); ++index) {
      if (leaving[index]) continue;
      const CollectionFile& file = collection[index];
      Listed one{fs::path(file.path).filename().string(),
                 file.oddPath.empty() ? "" : fs::path(file.oddPath).filename().string(),
                 {}};
      for (const std::string& note : file.notes) one.noteStarts.push_back(note.substr(0, note.find(' ', 8)));
      listed.push_back(std::move(one));
    }
    return listed;
  }

  fs::path folder_;
};

TEST_F(ChipPairing, TheRealPairIsListedOnceAndADecoyOfAnotherVersionAlone) {
  const Bytes v1 = summedBios();
  const Bytes v2 = otherVersion(v1, true);
  // The odd chip sorts first: the pair takes its place, its even chip named first.
  EXPECT_EQ(
      paired({{"U27.BIN", even(v1)}, {"U47.BIN", odd(v1)}, {"V2-U27.BIN", even(v2)}, {"A.BIN", odd(v1)}}),
      (std::vector<Listed>{
          {"U27.BIN", "U47.BIN", {"a two-chip"}}, {"V2-U27.BIN", "", {}}, {"A.BIN", "", {"the same"}}}))
      << "A.BIN holds U47.BIN's bytes: it counts once, and is listed alone with a note";
}

TEST_F(ChipPairing, EvidenceBesideTheTableDecides) {
  const Bytes v1 = summedBios();
  const Bytes unsummed = otherVersion(v1, false);
  const auto [alone0, alone1] = chipsSummedAlone();
  struct Case {
    const char* what;
    std::vector<Kept> files;
    std::vector<Listed> expected;
  };
  const std::vector<Case> cases{
      {"bytes adding up to 0, names that say nothing",
       {{"first.bin", odd(v1)}, {"second.bin", even(v1)}},
       {{"second.bin", "first.bin", {"a two-chip"}}}},
      {"names alone, the bytes adding up to something else",
       {{"bios_hi.bin", odd(unsummed)}, {"bios_lo.bin", even(unsummed)}},
       {{"bios_lo.bin", "bios_hi.bin", {"a two-chip"}}}},
      {"consecutive part numbers",
       {{"00F2092.BIN", even(unsummed)}, {"00F2093.BIN", odd(unsummed)}},
       {{"00F2092.BIN", "00F2093.BIN", {"a two-chip"}}}},
      {"neither names nor bytes: a table interleaved is not enough",
       {{"first.bin", even(unsummed)}, {"second.bin", odd(unsummed)}},
       {{"first.bin", "", {}}, {"second.bin", "", {}}}},
      {"each chip adds up to 0 alone: that tells nothing",
       {{"first.bin", alone0}, {"second.bin", alone1}},
       {{"first.bin", "", {}}, {"second.bin", "", {}}}},
      {"each chip adds up to 0 alone, but the names tell",
       {{"ROM2.BIN", alone0}, {"ROM4.BIN", alone1}},
       {{"ROM2.BIN", "ROM4.BIN", {"a two-chip"}}}},
      {"a file that holds its table alone is no chip",
       {{"even.bin", test::fortySevenTypeRom()}, {"odd.bin", test::fortySevenTypeRom()}},
       {{"even.bin", "", {}}, {"odd.bin", "", {}}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    EXPECT_EQ(paired(c.files), c.expected) << c.what;
  }
}

// What the listing found already: a file known to hold a table alone is no chip and no copy of
// one, whatever its bytes.
TEST_F(ChipPairing, AFileKnownToHoldATableAloneIsLeftOut) {
  const Bytes v1 = summedBios();
  EXPECT_EQ(paired({{"U27.BIN", even(v1)}, {"U47.BIN", odd(v1)}}, {false, true}),
            (std::vector<Listed>{{"U27.BIN", "", {}}, {"U47.BIN", "", {}}}));
  EXPECT_EQ(paired({{"U27.BIN", even(v1)}, {"U47.BIN", odd(v1)}, {"A.BIN", odd(v1)}}, {false, true, false}),
            (std::vector<Listed>{{"U27.BIN", "A.BIN", {"a two-chip"}}, {"U47.BIN", "", {}}}))
      << "A.BIN, the same bytes as U47.BIN, is the odd chip in its place";
}

// Three chips of one size where the even chip pairs with either odd one by every sign: no
// pairing, and each names the ones it could pair with.
TEST_F(ChipPairing, ThreeChipsThatPairTwoWaysAreLeftAloneWithANote) {
  const Bytes v1 = summedBios();
  Bytes v2 = v1;
  v2[0x101] = static_cast<std::uint8_t>(v2[0x101] + 1);  // another odd chip, the same sum
  v2[0x103] = static_cast<std::uint8_t>(v2[0x103] - 1);
  const std::vector<Listed> listed = paired({{"a.bin", even(v1)}, {"b.bin", odd(v1)}, {"c.bin", odd(v2)}});
  EXPECT_EQ(listed, (std::vector<Listed>{{"a.bin", "", {"may be one"}},
                                         {"b.bin", "", {"may be one"}},
                                         {"c.bin", "", {"may be one"}}}));
}

// The files a pairing is waited for: only those of a chip's size with another of the same size
// in their folder, a group for each folder and size; every other file is listed at once.
TEST_F(ChipPairing, CandidatesAreChipSizedFilesWithAnotherOfTheirSizeInTheirFolder) {
  const std::vector<std::pair<std::string, std::size_t>> files{
      {"a/x.bin", 0x8000},     {"a/y.bin", 0x8000},         {"a/alone.bin", 0x4000}, {"b/x.bin", 0x8000},
      {"a/big1.bin", 0x80000}, {"a/big2.bin", 0x80000},     {"a/tiny1.bin", 100},    {"a/tiny2.bin", 100},
      {"a/top1.bin", 0x40000}, {"a/top2.bin", 0x40000},     {"a/least1.bin", 256},   {"a/least2.bin", 256},
      {"a/missing.bin", 0},    {"a/odd-given.bin", 0x8000}, {"a/z.bin", 0x8000}};
  std::vector<CollectionFile> collection;
  for (const auto& [name, size] : files) {
    const fs::path path = folder_ / name;
    fs::create_directories(path.parent_path());
    if (name != "a/missing.bin") std::ofstream(path, std::ios::binary) << std::string(size, '\x55');
    collection.push_back({path.string()});
  }
  collection[13].oddPath = collection.front().path;  // a pair already
  EXPECT_EQ(chipGroups(collection), (std::vector<std::vector<std::size_t>>{{10, 11}, {0, 1, 14}, {8, 9}}))
      << "by size in each folder, each group in the files' order";
}

TEST(ChipNames, OnlyATokenThatTellsChipsApartMayDiffer) {
  struct Case {
    const char* first;
    const char* second;
    bool pair;
  };
  for (const Case& c : std::vector<Case>{
           {"BIOS_EVEN.BIN", "BIOS_ODD.BIN", true},
           {"bios-lo.rom", "BIOS-HI.ROM", true},
           {"AT L chip.bin", "AT H chip.bin", true},
           {"5170-U27.bin", "5170-U47.bin", true},
           {"U17.BIN", "U18.BIN", true},
           {"u8.bin", "u10.bin", true},
           {"ROM2.BIN", "ROM4.BIN", true},
           {"00F2092.BIN", "00F2093.BIN", true},
           {"1501476.bin", "1501477.bin", true},
           {"00F2092.BIN", "00F2094.BIN", false},  // not consecutive
           {"bios1.bin", "bios2.bin", false},      // versions, not part numbers
           {"v1_EVEN.BIN", "v2_ODD.BIN", false},   // two tokens differ
           {"EVEN.BIN", "ODD.ROM", false},
           {"BIOSEVEN.BIN", "BIOSODD.BIN", false},  // inside a word
           {"same.bin", "same.bin", false},
       })
    EXPECT_EQ(namesTellAChipPair(c.first, c.second), c.pair) << c.first << " " << c.second;
}

}  // namespace
}  // namespace fdpt
