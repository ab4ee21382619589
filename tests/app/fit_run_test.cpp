// Whole runs of --list with --fit: which types of the built-in tables and of a scanned ROM a
// disk fits, in the text and in the JSON (read back by a checker that works the fit out again
// from the table's bytes), and the one line a bad geometry gets.
#include <gtest/gtest.h>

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

struct BadFitCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* firstLine;
  bool onlyThatLine;
};

class BadFit : public ::testing::TestWithParam<BadFitCase> {};

TEST_P(BadFit, IsAUsageError) {
  const ProcessResult result = fdpt(GetParam().arguments);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "");
  const std::string first = result.err.substr(0, result.err.find('\n') + 1);
  EXPECT_EQ(first, GetParam().firstLine);
  if (GetParam().onlyThatLine)
    EXPECT_EQ(result.err, first);
  else
    EXPECT_NE(result.err.find("usage: fdpt"), std::string::npos);
}

#define FORMS                                                                                                \
  "--fit takes CxHxS or C/H/S (cylinders 1-65535, heads 1-255, sectors 1-255), optionally +P for the write " \
  "precompensation cylinder (e.g. 615x4x17+300), not "

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BadFit,
    ::testing::Values(
        BadFitCase{"TwoParts", {"--list", "--fit", "615x4"}, "fdpt: " FORMS "'615x4'\n", true},
        BadFitCase{"MixedSeparators", {"--json", "--fit=615x4/17"}, "fdpt: " FORMS "'615x4/17'\n", true},
        BadFitCase{"TooManyHeads", {"--list", "--fit", "615x256x17"}, "fdpt: " FORMS "'615x256x17'\n", true},
        BadFitCase{"Empty", {"--list", "--fit", ""}, "fdpt: " FORMS "''\n", true},
        BadFitCase{
            "ControlCharacters", {"--list", "--fit", "615x4x17\n"}, "fdpt: " FORMS "'615x4x17\\n'\n", true},
        BadFitCase{"WithoutList", {"--fit", "615x4x17"}, "fdpt: --fit goes with --list\n", false},
        BadFitCase{
            "ImageWithoutList", {"--fit-image", "disk.img"}, "fdpt: --fit-image goes with --list\n", false},
        BadFitCase{"Both",
                   {"--list", "--fit", "615x4x17", "--fit-image", "disk.img"},
                   "fdpt: only one of --fit and --fit-image may be given\n",
                   false}),
    test::nameOfCase);

}  // namespace
}  // namespace fdpt
