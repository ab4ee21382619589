// Whole runs of --list with --fit and --fit-image: which types of the built-in tables and of a
// scanned ROM a disk fits, in the text and in the JSON (read back by a checker that works the
// fit out again from the table's bytes); disk images made by qemu-img, sfdisk and fdisk; and the
// one line a bad geometry or a bad image gets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bios_images.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/python.h"

namespace fdpt {
namespace {

using test::ProcessResult;
using test::queryListing;
using test::TemporaryFile;

ProcessResult fdpt(const std::vector<std::string>& arguments) {
  return test::runProgram(FDPT_BINARY, arguments, "");
}

// The output of a run that must succeed, quietly.
std::string output(const std::vector<std::string>& arguments) {
  const ProcessResult result = fdpt(arguments);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  return result.out;
}

// A 64 KiB BIOS ROM with 20 types at F000:E401, type 15 reserved, found by a scan.
std::string twentyTypeRom() {
  test::Bytes rom = test::codeLikeBytes(64 * 1024, 5);
  test::place(rom, 0xE401, test::atTypeTable(20));
  return test::asString(rom);
}

struct JsonFitCase {
  const char* name;
  std::vector<std::string> arguments;  // beside --json
  const char* expression;              // of the checker, on `doc`
  const char* expected;
};

class FitJson : public ::testing::TestWithParam<JsonFitCase> {
 protected:
  void SetUp() override {
    if (!test::python3Installed()) GTEST_SKIP() << "python3 is not installed";
  }
};

TEST_P(FitJson, AnswersInTheFitKey) {
  const JsonFitCase& test = GetParam();
  std::vector<std::string> arguments = test.arguments;
  arguments.push_back("--json");
  if (arguments[0] == "--rom") {
    TemporaryFile rom(twentyTypeRom());
    arguments[1] = rom.path();
    EXPECT_EQ(queryListing(output(arguments), test.expression), test.expected);
    return;
  }
  EXPECT_EQ(queryListing(output(arguments), test.expression), test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, FitJson,
    ::testing::Values(
        JsonFitCase{"Type2And6",
                    {"--fit", "615x4x17"},
                    "doc['fit']['disk'], doc['fit']['exact']",
                    "({'cylinders': 615, 'heads': 4, 'sectors_per_track': 17, 'precompensation': None, "
                    "'source': 'given', 'file': None, 'bytes': None, 'checksum_ok': None}, [2, 6])"},
        JsonFitCase{"DrivesToo",
                    {"--fit", "615/4/17+300"},
                    "doc['fit']['drives'], doc['fit']['precompensation_differs']",
                    "([{'drive': 0, 'fit': 'exact', 'unused_bytes': None}, "
                    "{'drive': 1, 'fit': 'none', 'unused_bytes': None}], [6])"},
        JsonFitCase{"UsableWithTwo",
                    {"--fit", "1000x6x17"},
                    "doc['fit']['exact'], doc['fit']['usable']",
                    "([], [{'type': 5, 'unused_bytes': 3133440}, {'type': 3, 'unused_bytes': 20106240}])"},
        JsonFitCase{"Xt63Sectors",
                    {"--machine", "xt", "--fit", "306x4x63"},
                    "doc['fit']['exact'], doc['fit']['usable'], doc['fit']['drives'][0]['fit']",
                    "([], [], 'none')"},
        JsonFitCase{"XtType0", {"--machine", "xt", "--fit", "306x4x17"}, "doc['fit']['exact']", "[0]"},
        JsonFitCase{"ScannedRomNamesItsReservedType",
                    {"--rom", "", "--fit", "615x4x26"},
                    "doc['fit']['exact'], doc['fit']['usable'], doc['fit']['free'], doc['fit']['drives']",
                    "([], [], [15], [])"},
        JsonFitCase{"ScannedRomLaterTypes",
                    {"--rom", "", "--fit", "1300x6x17"},
                    "doc['fit']['exact'], [u['type'] for u in doc['fit']['usable']]",
                    "([], [19, 5, 3])"}),
    test::nameOfCase);

TEST(FitText, MarksTheTypesAndSumsThemUp) {
  const std::string plain = output({"--list"});
  const std::string text = output({"--list", "--fit", "615x4x17+300"});
  EXPECT_NE(text.find("   2        615      4      300      615       17   21,377,024   21.4   exact\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("   6        615      4     none      615       17   21,377,024   21.4   exact\n"),
            std::string::npos);
  EXPECT_NE(text.find("   1        306      4      128      305       17   10,618,880   10.6  usable\n"),
            std::string::npos);
  // The listing as without --fit up to the table, then the summary.
  EXPECT_EQ(text.substr(0, text.find("type  cylinders")), plain.substr(0, plain.find("type  cylinders")));
  EXPECT_EQ(text.substr(text.rfind("\n\nDisk to fit:")),
            "\n\nDisk to fit: 615 cylinders, 4 heads, 17 sectors per track\n"
            "  given; it formats to 21,377,024 bytes (21.4 MB)\n"
            "  exact: types 2 and 6\n"
            "  precompensation 300: agrees with type 2, not with type 6\n"
            "  (another precompensation works, but writes the inner cylinders less reliably)\n"
            "  usable: type 1, 10,758,144 bytes (10.8 MB) unused\n"
            "  drive 0 (type 2): its entry fits exactly\n"
            "  drive 1 (type 9): its entry does not fit\n");
}

TEST(FitText, SaysWhyNothingFitsAndNamesTheFreeTypes) {
  const std::string xt = output({"--list", "--machine", "xt", "--fit", "306x4x63"});
  EXPECT_NE(xt.find("  nothing fits: the XT layout has 17 sectors per track, the disk 63\n"
                    "  this table keeps no type reserved or free\n"),
            std::string::npos)
      << xt;
  TemporaryFile rom(twentyTypeRom());
  const std::string at = output({"--list", "--rom", rom.path(), "--fit", "615x4x26"});
  EXPECT_NE(
      at.find("  nothing fits: no type has 4 heads and 26 sectors per track with at most 615 cylinders\n"
              "  reserved or free in this table: type 15\n"),
      std::string::npos)
      << at;
}

// A memory image whose BIOS built each drive's entry in RAM and keeps no type table, as a PC
// emulator's BIOS does: the table is missing, but each drive's entry is still fitted.
TEST(FitText, MemoryWithoutATableFitsTheDrivesEntries) {
  test::Bytes image(0x100000, 0);
  const std::vector<DriveEntryBytes> types = test::atTypeTable(9);
  test::place(image, 0x9FC00, {types[1], types[8]});
  test::setVector(image, 0x41, 0x9FC0, 0x0000);
  test::setVector(image, 0x46, 0x9FC0, 0x0010);
  TemporaryFile memory(test::asString(image));
  const std::string text = output({"--list", "--memory", memory.path(), "--fit", "615x4x17"});
  EXPECT_EQ(text.substr(text.rfind("\n\nDisk to fit:")),
            "\n\nDisk to fit: 615 cylinders, 4 heads, 17 sectors per track\n"
            "  given; it formats to 21,377,024 bytes (21.4 MB)\n"
            "  no drive type table to fit it to\n"
            "  drive 0: its entry fits exactly\n"
            "  drive 1: its entry does not fit\n");
}

struct BadFitCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* firstLine;
};

class BadFit : public ::testing::TestWithParam<BadFitCase> {};

TEST_P(BadFit, IsAUsageError) {
  const ProcessResult result = fdpt(GetParam().arguments);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "");
  const std::string first = result.err.substr(0, result.err.find('\n') + 1);
  EXPECT_EQ(first, GetParam().firstLine);
  EXPECT_EQ(result.err, first + "Try 'fdpt --help'.\n");
}

#define FORMS                                                                                                \
  "--fit takes CxHxS or C/H/S (cylinders 1-65535, heads 1-255, sectors 1-255), optionally +P for the write " \
  "precompensation cylinder (e.g. 615x4x17+300), not "

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BadFit,
    ::testing::Values(
        BadFitCase{"TwoParts", {"--list", "--fit", "615x4"}, "fdpt: " FORMS "'615x4'\n"},
        BadFitCase{"MixedSeparators", {"--json", "--fit=615x4/17"}, "fdpt: " FORMS "'615x4/17'\n"},
        BadFitCase{"TooManyHeads", {"--list", "--fit", "615x256x17"}, "fdpt: " FORMS "'615x256x17'\n"},
        BadFitCase{"Empty", {"--list", "--fit", ""}, "fdpt: " FORMS "''\n"},
        BadFitCase{"ControlCharacters", {"--list", "--fit", "615x4x17\n"}, "fdpt: " FORMS "'615x4x17\\n'\n"},
        BadFitCase{"WithTheDialoguesWidth",
                   {"--fit", "615x4x17", "--width", "40"},
                   "fdpt: --width is for the dialogue, not for --list\n"},
        BadFitCase{"ImageWithTheStream",
                   {"--fit-image", "disk.img", "--stream"},
                   "fdpt: --stream is for the dialogue, not for --list\n"},
        BadFitCase{"Both",
                   {"--list", "--fit", "615x4x17", "--fit-image", "disk.img"},
                   "fdpt: only one of --fit and --fit-image may be given\n"}),
    test::nameOfCase);

// Disk images made by programs of their own in a folder of the test's, removed afterwards.
class ImageRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::python3Installed()) GTEST_SKIP() << "python3 is not installed";
    char pattern[] = "/tmp/fdpt-fit-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // Runs `tool` with `arguments` (and `input`), which must work.
  static void make(const std::string& tool, const std::vector<std::string>& arguments,
                   const std::string& input = "") {
    std::vector<std::string> all{tool};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ProcessResult result = test::runProgram("/usr/bin/env", all, input);
    ASSERT_EQ(result.exitStatus, 0) << tool << ": " << result.err;
  }
  // A file of `size` bytes, all zero, to be partitioned.
  std::string blankImage(const std::string& name, std::uint64_t size) {
    const std::string path = file(name);
    std::filesystem::resize_file((std::ofstream(path), path), size);
    return path;
  }
  std::string file(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

constexpr std::uint64_t type2Disk = 615ull * 4 * 17 * 512;  // 21,411,840 bytes

struct VhdCase {
  const char* name;
  std::vector<std::string> options;  // of qemu-img create
  std::uint64_t size;
  std::vector<std::string> listing;  // further options of the listing
  const char* expected;              // the disk, whether its file is named, the exact types
};

class QemuVhd : public ImageRun, public ::testing::WithParamInterface<VhdCase> {};

// QEMU writes the geometry the VHD format computes from the size; these sizes are whole
// cylinders of it, so the geometry is the one they are made of.
TEST_P(QemuVhd, GivesQemusGeometry) {
  if (!test::installed("qemu-img")) GTEST_SKIP() << "qemu-img is not installed";
  const VhdCase& test = GetParam();
  const std::string path = file("disk.vhd");
  std::vector<std::string> create{"create", "-q", "-f", "vpc"};
  create.insert(create.end(), test.options.begin(), test.options.end());
  create.insert(create.end(), {path, std::to_string(test.size)});
  make("qemu-img", create);
  std::vector<std::string> arguments{"--json", "--fit-image", path};
  arguments.insert(arguments.end(), test.listing.begin(), test.listing.end());
  const std::string out = output(arguments);
  EXPECT_EQ(
      queryListing(out,
                   "[doc['fit']['disk'][k] for k in ('source', 'cylinders', 'heads', 'sectors_per_track', "
                   "'bytes', 'checksum_ok')], doc['fit']['disk']['file'] == names[0], doc['fit']['exact']",
                   {path}),
      test.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Subformats, QemuVhd, ::testing::Values(
    VhdCase{"Fixed", {"-o", "subformat=fixed"}, type2Disk, {},
            "(['vhd', 615, 4, 17, 21411840, True], True, [2, 6])"},
    VhdCase{"Dynamic", {}, type2Disk, {}, "(['vhd', 615, 4, 17, 21411840, True], True, [2, 6])"},
    // 600 cylinders of 16 heads and 63 sectors: on the XT nothing fits.
    VhdCase{"Dynamic63SectorsOnTheXt", {}, 600ull * 16 * 63 * 512, {"--machine", "xt"},
            "(['vhd', 600, 16, 63, 309657600, True], True, [])"}),
    test::nameOfCase);
// clang-format on

TEST_F(ImageRun, QemuVhdFitsType2And6) {
  if (!test::installed("qemu-img")) GTEST_SKIP() << "qemu-img is not installed";
  const std::string path = file("disk.vhd");
  make("qemu-img", {"create", "-q", "-f", "vpc", "-o", "subformat=fixed", path, std::to_string(type2Disk)});
  EXPECT_EQ(
      queryListing(output({"--json", "--fit-image", path}), "doc['fit']['exact'], doc['fit']['drives'][0]"),
      "([2, 6], {'drive': 0, 'fit': 'exact', 'unused_bytes': None})");
  const std::string text = output({"--list", "--fit-image", path});
  EXPECT_NE(text.find("\n\nDisk to fit: " + path +
                      ": 615 cylinders, 4 heads, 17 sectors per track\n"
                      "  from its VHD footer; it formats to 21,377,024 bytes (21.4 MB)\n"
                      "  exact: types 2 and 6\n"),
            std::string::npos)
      << text;

  // A byte of the footer changed: the checksum fails, which is said, and the geometry is read.
  {
    std::fstream vhd(path, std::ios::in | std::ios::out | std::ios::binary);
    vhd.seekp(static_cast<std::streamoff>(type2Disk) + 28);  // the creator's name
    vhd.put('Q');
  }
  EXPECT_EQ(queryListing(output({"--json", "--fit-image", path}),
                         "doc['fit']['disk']['checksum_ok'], doc['fit']['exact']"),
            "(False, [2, 6])");
  EXPECT_NE(output({"--list", "--fit-image", path}).find("  note: the footer's checksum fails: it holds "),
            std::string::npos);
}

struct PartitionedCase {
  const char* name;
  const char* tool;
  std::vector<std::string> options;  // before the image's name
  std::uint64_t size;
  const char* script;  // on the tool's stdin
  const char* expected;
};

class PartitionedImage : public ImageRun, public ::testing::WithParamInterface<PartitionedCase> {};

TEST_P(PartitionedImage, GivesTheGeometryOfItsPartitionTable) {
  const PartitionedCase& test = GetParam();
  if (!test::installed(test.tool)) GTEST_SKIP() << test.tool << " is not installed";
  const std::string path = blankImage("disk.img", test.size);
  std::vector<std::string> arguments = test.options;
  arguments.push_back(path);
  make(test.tool, arguments, test.script);
  EXPECT_EQ(
      queryListing(output({"--json", "--fit-image", path}),
                   "[doc['fit']['disk'][k] for k in ('source', 'cylinders', 'heads', 'sectors_per_track', "
                   "'bytes')] + [doc['fit']['exact']]"),
      test.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tools, PartitionedImage, ::testing::Values(
    // sfdisk's own geometry for a file, 255 heads and 63 sectors, one partition to the end.
    PartitionedCase{"SfdiskWholeCylinders", "sfdisk", {"-q"}, 3 * 255 * 63 * 512ull, ",,\n",
                    "['mbr', 3, 255, 63, 24675840, []]"},
    // A partition to the end of cylinder 2 on a larger image: the size gives 3 cylinders.
    PartitionedCase{"SfdiskPastWholeCylinders", "sfdisk", {"-q"}, 3 * 255 * 63 * 512ull + 1024 * 1024,
                    "2048,46147\n", "['mbr', 3, 255, 63, 25724416, []]"},
    // Partitions aligned to a mebibyte end inside a cylinder: their CHS addresses do not give
    // the geometry, and only the size is left.
    PartitionedCase{"SfdiskUnaligned", "sfdisk", {"-q"}, 20'000'000, ",10M\n,,\n",
                    "['size', None, None, None, 20000000, []]"},
    // fdisk told the drive's geometry writes the CHS addresses of type 2's disk.
    PartitionedCase{"FdiskType2Geometry", "fdisk", {"-H", "4", "-S", "17", "-C", "615"}, type2Disk,
                    "n\np\n1\n\n\nw\n", "['mbr', 615, 4, 17, 21411840, [2, 6]]"}),
    test::nameOfCase);
// clang-format on

TEST_F(ImageRun, ARawImageOfTheWholeDriveFitsBySize) {
  const std::string path = blankImage("disk.img", type2Disk);
  const std::string out = output({"--json", "--fit-image", path});
  EXPECT_EQ(queryListing(out, "doc['fit']['disk']['source'], doc['fit']['exact']"), "('size', [2, 6, 10])");
  EXPECT_NE(output({"--list", "--fit-image", path}).find("  by size: types 2, 6 and 10\n"),
            std::string::npos);
}

struct BadImageRunCase {
  const char* name;
  std::string bytes;  // of the file, or empty for a folder
  const char* reason;
};

class BadImageRun : public ImageRun, public ::testing::WithParamInterface<BadImageRunCase> {};

TEST_P(BadImageRun, IsOneLineAndStatusOne) {
  const std::string path = file("image");
  if (GetParam().bytes.empty() && std::string(GetParam().name) == "Folder")
    std::filesystem::create_directory(path);
  else
    std::ofstream(path, std::ios::binary) << GetParam().bytes;
  for (const char* form : {"--list", "--json"}) {
    const ProcessResult result = fdpt({form, "--fit-image", path});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "fdpt: " + path + ": " + GetParam().reason + "\n");
  }
}

// A dynamic VHD's footer with the disk type field changed to 9.
std::string vhdOfDiskType9() {
  std::string footer(512, '\0');
  footer.replace(0, 8, "conectix");
  footer[63] = 9;
  footer[58] = 4;
  footer[59] = 17;
  footer[57] = 100;
  return footer + std::string(1024, '\0') + footer;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadImageRun,
    ::testing::Values(BadImageRunCase{"Empty", "", "is empty"},
                      BadImageRunCase{"Folder", "", "is a directory"},
                      BadImageRunCase{"ShorterThanASector", std::string(511, 'x'),
                                      "holds 511 bytes, less than one sector: no disk image"},
                      BadImageRunCase{
                          "VhdOfNoKnownType", vhdOfDiskType9(),
                          "a VHD footer of disk type 9, which is none of 2 (fixed), 3 (dynamic) and 4 "
                          "(differencing)"}),
    test::nameOfCase);

// A file of /proc reports no size, as an empty file does, but holds bytes: no disk's image.
TEST_F(ImageRun, AProcFileIsNotARegularFile) {
  for (const char* form : {"--list", "--json"}) {
    const ProcessResult result = fdpt({form, "--fit-image", "/proc/self/status"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "fdpt: /proc/self/status: is not a regular file\n");
  }
}

TEST_F(ImageRun, MissingImageIsOneLineAndStatusOne) {
  const ProcessResult result = fdpt({"--list", "--fit-image", file("none.img")});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "fdpt: " + file("none.img") + ": No such file or directory\n");
}

}  // namespace
}  // namespace fdpt
