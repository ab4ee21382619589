// The files of a recovery set: the later pieces found by name in the first piece's folder and
// joined in the layout that decodes, whatever file lies beside them; names that lead out of the
// folder, links to files outside it, loops and files that are no piece refused, naming the
// first piece.
#include "bios/recovery_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bios/image_files.h"
#include "bios/rom_scan.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

void write(const fs::path& root, const std::string& name, const Bytes& bytes) {
  std::ofstream(root / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first piece of a set of two, its next piece named `next`.
void writeFirst(const fs::path& root, const std::string& name, const std::string& next) {
  write(root, name, test::recoverySetPiece(0x20000, 0, false, next, test::codeLikeBytes(0x10000, 20)));
}

Bytes lastPiece() {
  return test::recoverySetPiece(0x20000, 0x10000, true, "", test::codeLikeBytes(0x10000, 21));
}

class RecoveryFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fdpt-recovery-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "set");
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string path(const std::string& name) const { return (root_ / name).string(); }

  // The one line loading the set at `name` gives.
  std::string refusal(const std::string& name) const {
    try {
      loadRomOrRecoverySet({.path = path(name)});
    } catch (const MemoryOpenError& error) {
      return error.what();
    }
    return "";
  }

  fs::path root_;
};

// A 128 KiB image whose LH5-packed system BIOS member, its table at F000:E401, crosses from the
// lower 64 KiB into the upper: only the layout the pieces were cut in decodes it.
struct BesideCase {
  const char* name;
  bool swapped;  // the pieces' halves
  bool withRcv;  // a raw boot-block file of the set's name beside it
};

class RecoveryLayoutOnDisk : public RecoveryFiles, public testing::WithParamInterface<BesideCase> {};

TEST_P(RecoveryLayoutOnDisk, IsFoundByWhatDecodesWhateverLiesBesideIt) {
  const Bytes image = test::memberAcrossHalves();
  const Bytes lower(image.begin(), image.begin() + 0x10000), upper(image.begin() + 0x10000, image.end());
  write(root_, "set/1007.BIO",
        test::recoverySetPiece(0x20000, 0, false, "1007.BI1", GetParam().swapped ? upper : lower));
  write(root_, "set/1007.BI1",
        test::recoverySetPiece(0x20000, 0x10000, true, "", GetParam().swapped ? lower : upper));
  if (GetParam().withRcv) write(root_, "set/1007.RCV", Bytes(0x4000, 0xEA));

  const RomImage rom = loadRomOrRecoverySet({.path = path("set/1007.BIO")});
  EXPECT_EQ(rom.setFiles, std::vector<std::string>{path("set/1007.BI1")});
  const RomScan scan = scanRom(rom, EntryLayout::at);
  EXPECT_TRUE(scan.notes.empty()) << scan.notes.front();
  ASSERT_FALSE(scan.tables.empty());
  ASSERT_TRUE(scan.tables.front().module);
  EXPECT_EQ(scan.tables.front().linear, 0xFE401u);
  EXPECT_EQ(scan.tables.front().module->setLayout,
            GetParam().swapped ? firmware::SetLayout::halvesSwapped : firmware::SetLayout::straight);
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryLayoutOnDisk,
                         testing::Values(BesideCase{"SwappedWithABootBlockFile", true, true},
                                         BesideCase{"SwappedAlone", true, false},
                                         BesideCase{"StraightWithABootBlockFile", false, true},
                                         BesideCase{"StraightAlone", false, false}),
                         [](const testing::TestParamInfo<BesideCase>& param) { return param.param.name; });

TEST_F(RecoveryFiles, ASetReadWholeNamesItsLaterPieces) {
  writeFirst(root_, "set/A.BIO", "a.bi1");
  write(root_, "set/A.BI1", lastPiece());
  EXPECT_EQ(refusal("set/A.BIO"), "");
  EXPECT_EQ(recoverySetFiles(path("set/A.BIO")), std::vector<std::string>{path("set/A.BI1")});
}

TEST_F(RecoveryFiles, APieceLinkedFromTheSameFolderIsTaken) {
  writeFirst(root_, "set/A.BIO", "A.BI1");
  write(root_, "set/copy.bin", lastPiece());
  fs::create_symlink("copy.bin", root_ / "set" / "A.BI1");
  EXPECT_EQ(refusal("set/A.BIO"), "");
}

// Each set, and the one line it gives, naming the first piece.
struct RefusedSet {
  const char* name;
  void (*make)(const fs::path& root);
  std::string why;  // after the first piece's name and ": "; {root} the test's folder
};

class RefusedRecoverySet : public RecoveryFiles, public testing::WithParamInterface<RefusedSet> {};

const std::string outsideTheFolder =
    " as a piece: pieces are looked for by name in the set's own folder only";

const RefusedSet refusedSets[] = {
    {"NextNameALevelUp",
     [](const fs::path& root) {
       writeFirst(root, "set/A.BIO", "../out/Y.BI1");
       write(root, "out/Y.BI1", lastPiece());
     },
     "its recovery set names ../out/Y.BI1" + outsideTheFolder},
    {"NextNameAbsolute", [](const fs::path& root) { writeFirst(root, "set/A.BIO", "/etc/passwd"); },
     "its recovery set names /etc/passwd" + outsideTheFolder},
    {"NextNameTheFolderAbove", [](const fs::path& root) { writeFirst(root, "set/A.BIO", ".."); },
     "its recovery set names .." + outsideTheFolder},
    {"NextNameWithABackslash", [](const fs::path& root) { writeFirst(root, "set/A.BIO", "..\\A.BI1"); },
     "its recovery set names ..\\A.BI1" + outsideTheFolder},
    {"NamesItself", [](const fs::path& root) { writeFirst(root, "set/A.BIO", "a.bio"); },
     "its recovery set comes back to a.bio or has more than 16 pieces"},
    {"TwoNamingEachOther",
     [](const fs::path& root) {
       writeFirst(root, "set/A.BIO", "B.BIO");
       writeFirst(root, "set/B.BIO", "A.BIO");
     },
     "its recovery set comes back to A.BIO or has more than 16 pieces"},
    {"NamesAFileThatIsNoPiece",
     [](const fs::path& root) {
       writeFirst(root, "set/A.BIO", "plain.rom");
       write(root, "set/plain.rom", test::codeLikeBytes(0x10000, 24));
     },
     "its recovery set names {root}/set/plain.rom as a piece, and it is no piece of a recovery set"},
    {"APieceLinkedFromOutside",
     [](const fs::path& root) {
       writeFirst(root, "set/A.BIO", "A.BI1");
       write(root, "out/A.BI1", lastPiece());
       fs::create_symlink("../out/A.BI1", root / "set" / "A.BI1");
     },
     "its recovery set's piece {root}/set/A.BI1 is a link to a file outside the set's folder"},
};

TEST_P(RefusedRecoverySet, IsOneLineNamingItsFirstPiece) {
  GetParam().make(root_);
  std::string why = GetParam().why;
  if (const auto at = why.find("{root}"); at != std::string::npos) why.replace(at, 6, root_.string());
  EXPECT_EQ(refusal("set/A.BIO"), path("set/A.BIO") + ": " + why);
  // In a folder, every file it names is then a file of its own.
  EXPECT_TRUE(recoverySetFiles(path("set/A.BIO")).empty());
}

INSTANTIATE_TEST_SUITE_P(Recovery, RefusedRecoverySet, testing::ValuesIn(refusedSets),
                         [](const testing::TestParamInfo<RefusedSet>& param) { return param.param.name; });

// The name alone, in any case, only as the last extension of the file's own name.
TEST(RecoveryFileNames, AFirstPieceEndsInBio) {
  const std::pair<const char*, bool> names[] = {
      {"1007.BIO", true},      {"set/a.bio", true},      {"A.Bio", true},     {"1007.BI1", false},
      {"1007.BIO.bak", false}, {"set.bio/a.rom", false}, {"BIO", false},      {"a.biox", false},
      {".bio", false},         {"set/.BIO", false},      {"set.bio/", false}, {"set/..bio", true}};
  for (const auto& [name, first] : names) EXPECT_EQ(namesAFirstPiece(name), first) << name;
}

}  // namespace
}  // namespace fdpt
