// Whole runs over collections: folders walked in name order, files read as --rom reads them,
// recovery sets joined once, unreadable files named; JSON Lines read back by a real parser.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/collection.h"
#include "support/bios_images.h"
#include "support/listing_fixtures.h"
#include "support/process.h"
#include "support/python.h"

namespace fdpt {
namespace {

using test::Bytes;
using test::ProcessResult;
using test::queryListing;

namespace fs = std::filesystem;

ProcessResult fdpt(const std::vector<std::string>& arguments, const std::string& input = "") {
  return test::runProgram(FDPT_BINARY, arguments, input);
}

// Makes the parent folders first, since an ofstream creates a file but no folder.
void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The image is exactly 64 KiB and is expected to end at the top of the first MiB, so a table at
// offset E401h has to come back as F000:E401.
Bytes plainRom(unsigned seed) {
  Bytes rom = test::codeLikeBytes(64 * 1024, seed);
  test::place(rom, 0xE401, test::atTypeTable(20));
  return rom;
}

// A set of two pieces of 64 KiB, the table in the second (the top of F000 once joined).
void writeRecoverySet(const fs::path& folder, const std::string& first, const std::string& second,
                      const std::string& secondOnDisk) {
  // The second piece starts at 10000h of the joined 20000h bytes, so its table is at 1E401h there
  // and at F000:E401 in memory. Its 47 types tell it from the 20 of plainRom.
  Bytes top = test::codeLikeBytes(0x10000, 12);
  test::place(top, 0xE401, test::atTypeTable(47));
  // The first piece names its successor as `second`, while the successor is stored as
  // `secondOnDisk`. The fixture makes them differ in case (1007.BI1 and 1007.bi1), so joining has
  // to match names regardless of case.
  write(folder / first, test::recoverySetPiece(0x20000, 0, false, second, test::codeLikeBytes(0x10000, 13)));
  write(folder / secondOnDisk, test::recoverySetPiece(0x20000, 0x10000, true, "", top));
}

class CollectionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::python3Installed()) GTEST_SKIP() << "python3 is not installed";
    // The process id keeps test processes that run at once out of each other's folder; remove_all
    // then clears what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("fdpt-collection-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    write(root_ / "b" / "plain.rom", plainRom(1));
    Bytes runtime = test::packableRuntime(3);
    // Offset 16A01h is in the second 64 KiB of the runtime, which belongs at F000: 16A01h - 10000h
    // = 6A01h, the offset the listing must give.
    test::place(runtime, 0x16A01, test::atTypeTable(46));
    write(root_ / "b" / "sub" / "flash.bin", test::lhaMemberImage(runtime));
    writeRecoverySet(root_ / "b" / "set", "1007.BIO", "1007.BI1", "1007.bi1");
    // No table is placed in this one, so that a listing also has a file without any.
    write(root_ / "b" / "notable.bin", test::codeLikeBytes(32 * 1024, 2));
    write(root_ / "a.rom", plainRom(4));
    fs::create_symlink(root_ / "b" / "sub", root_ / "b" / "link");  // a folder: not followed
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string path(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

TEST_F(CollectionRun, JsonLinesInOperandAndNameOrderEachSetOnce) {
  // b comes before a.rom because operands keep their order; only the contents of a folder are
  // sorted. The link adds no second flash.bin, and 1007.bi1 gets no line of its own, being part of
  // the set that 1007.BIO begins.
  const ProcessResult result = fdpt({"--json", path("b"), path("a.rom")});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(queryListing(result.out, "[line['file'] for line in doc] == names",
                         {path("b/notable.bin"), path("b/plain.rom"), path("b/set/1007.BIO"),
                          path("b/sub/flash.bin"), path("a.rom")}),
            "True");
  // For notable.bin the table is null, and `or {}` lets the query give None there instead of
  // failing.
  EXPECT_EQ(queryListing(result.out, "[(l['table'] or {}).get('address') for l in doc]"),
            "[None, 'F000:E401', 'F000:E401', 'F000:6A01', 'F000:E401']");
  EXPECT_EQ(queryListing(result.out, "doc[0]['reason'], doc[2]['source']['files'] == names",
                         {path("b/set/1007.BIO"), path("b/set/1007.bi1")}),
            "('no drive type table found', True)");
  EXPECT_EQ(
      queryListing(result.out, "doc[2]['table']['container']['format'], len(doc[2]['table']['entries'])"),
      "('recovery-set', 47)");
  EXPECT_EQ(queryListing(result.out, "doc[3]['table']['container']['module']"), "'original.tmp'");
}

TEST_F(CollectionRun, AFileThatCannotBeReadIsNamedAndTheStatusIsOne) {
  // Ten bytes are under the 512 a ROM image needs. The run goes on past this file to the next
  // operand and ends with status 1.
  write(root_ / "b" / "tiny", Bytes(10, 0));
  const ProcessResult result = fdpt({"--list", "--json", path("b"), path("missing")});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "fdpt: " + path("b/tiny") + ": is 10 bytes; a ROM image is 512 bytes to 16 MiB\n" +
                            "fdpt: " + path("missing") + ": No such file or directory\n");
  // The errors also take their places in the output: tiny sorts after sub within b, and missing is
  // the last operand, so they are the last two lines.
  EXPECT_EQ(queryListing(result.out, "doc[-2:]"),
            "[{'file': '" + path("b/tiny") +
                "', 'error': 'is 10 bytes; a ROM image is 512 bytes to 16 MiB'}, " + "{'file': '" +
                path("missing") + "', 'error': 'No such file or directory'}]");
}

TEST_F(CollectionRun, TextHasAHeaderLinePerFile) {
  const ProcessResult result = fdpt({"--list", path("a.rom"), path("b/plain.rom")});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out.rfind("== " + path("a.rom") + "\nSource: ROM " + path("a.rom") +
                                 "\nBIOS:   no date, model byte or name found\n",
                             0),
            0u);
  EXPECT_NE(result.out.find("\n\n== " + path("b/plain.rom") + "\nSource: ROM "), std::string::npos);
}

TEST_F(CollectionRun, OperandsGoWithListAlone) {
  // Refused in turn: a file without --list, a folder next to --rom, and a folder next to --table.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{path("a.rom")},
                                                    {"--list", "--rom", path("a.rom"), path("b")},
                                                    {"--list", "--table", "F000:E401", path("b")}}) {
    const ProcessResult result = fdpt(arguments);
    EXPECT_EQ(result.exitStatus, 2) << arguments.back();
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(CollectionRun, ARecoverySetIsJoinedByItsNextFileNamesAndAMissingPieceIsNamed) {
  const ProcessResult joined = fdpt({"--json", "--rom", path("b/set/1007.BIO")});
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(queryListing(joined.out, "doc['table']['address'], doc['table']['container']['format']"),
            "('F000:E401', 'recovery-set')");
  const ProcessResult text = fdpt({"--list", "--rom", path("b/set/1007.BIO")});
  EXPECT_EQ(text.out.rfind("Source: recovery set " + path("b/set/1007.BIO") + ", " + path("b/set/1007.bi1") +
                               "\nBIOS:   no date, model byte or name found\nLayout: AT (types from 1, with "
                               "landing zone and sectors per track)\n\nA ROM",
                           0),
            0u)
      << text.out;  // and no note on the size of its pieces
  fs::remove(root_ / "b" / "set" / "1007.bi1");
  const ProcessResult missing = fdpt({"--json", "--rom", path("b/set/1007.BIO")});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "fdpt: " + path("b/set/1007.BI1") +
                             ": missing: the next piece of the recovery set begun by " +
                             path("b/set/1007.BIO") + "\n");
}

// A folder that cannot be read, its name holding a line end and an escape: the message stays
// one line with no terminal sequence in it, and its JSON error is a file's, without the name.
TEST_F(CollectionRun, AnUnreadableFolderIsNamedQuotedAndItsErrorIsAFilesError) {
  const fs::path locked = root_ / "b" / "bad\n\x1b[31m";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::none);
  // The superuser reads any folder: the run is made as nobody.
  std::vector<std::string> arguments{"--json", path("b")};
  std::string program = FDPT_BINARY;
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program});
    program = "/usr/bin/setpriv";
  }
  const ProcessResult result = test::runProgram(program, arguments, "");
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "fdpt: '" + path("b") + "/bad\\n\\x1b[31m': Permission denied\n");
  EXPECT_EQ(
      queryListing(result.out,
                   "[l for l in doc if 'error' in l] == [{'file': names[0], 'error': 'Permission denied'}]",
                   {locked.string()}),
      "True");
}

// A file slow by its content (many LH5-packed modules) ahead of many quick ones: its line still
// comes first, and the lines are those of a run on one CPU.
TEST_F(CollectionRun, LinesComeInOperandOrderWhateverFinishesFirst) {
  Bytes runtime = test::packableRuntime(5);
  test::place(runtime, 0x16A01, test::atTypeTable(46));
  const Bytes members = test::lhaMemberImage(runtime);
  Bytes slow;
  for (int copy = 0; copy < 32; ++copy) slow.insert(slow.end(), members.begin(), members.end());
  write(root_ / "order" / "0-slow.bin", slow);
  std::vector<std::string> names{path("order/0-slow.bin")};
  for (int quick = 1; quick <= 40; ++quick) {
    const std::string name = "order/" + std::to_string(100 + quick) + ".rom";
    write(root_ / name, plainRom(static_cast<unsigned>(quick)));
    names.push_back(path(name));
  }
  const ProcessResult all = fdpt({"--json", path("order")});
  ASSERT_EQ(all.exitStatus, 0) << all.err;
  EXPECT_EQ(queryListing(all.out, "[line['file'] for line in doc] == names", names), "True");
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "taskset is not installed";
  const ProcessResult one =
      test::runProgram("/usr/bin/taskset", {"-c", "0", FDPT_BINARY, "--json", path("order")}, "");
  EXPECT_EQ(one.exitStatus, 0) << one.err;
  EXPECT_TRUE(one.out == all.out) << "the lines differ from those of a run on one CPU";
}

// On one CPU the calling thread lists every file itself: the same lines, messages, notes and
// exit status as a run on every CPU, in text and in JSON.
TEST_F(CollectionRun, OneCpuGivesTheSameLinesMessagesAndStatus) {
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "taskset is not installed";
  write(root_ / "b" / "empty.bin", {});
  fs::create_symlink(root_ / "b" / "gone", root_ / "b" / "dangling");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--json", path(""), path("missing.rom")},
        std::vector<std::string>{"--list", path("b"), path("a.rom")},
        std::vector<std::string>{"--json", "--summary", path("b")}}) {
    const ProcessResult all = fdpt(arguments);
    std::vector<std::string> pinned{"-c", "0", FDPT_BINARY};
    pinned.insert(pinned.end(), arguments.begin(), arguments.end());
    const ProcessResult one = test::runProgram("/usr/bin/taskset", pinned, "");
    EXPECT_EQ(one.exitStatus, all.exitStatus) << arguments[1];
    EXPECT_EQ(one.err, all.err) << arguments[1];
    EXPECT_TRUE(one.out == all.out) << "the lines of " << arguments[1] << " differ on one CPU";
  }
}

// Into one pipe for both streams, as `2>&1 | less` gives them, every message comes after the
// lines of the files before it and before those after it, though the lines go out in blocks.
TEST_F(CollectionRun, MessagesKeepTheirPlaceAmongTheLinesInOnePipe) {
  write(root_ / "mixed" / "1.rom", plainRom(7));
  fs::create_symlink(root_ / "mixed" / "gone", root_ / "mixed" / "2-dangling");
  write(root_ / "mixed" / "3.bin", {});
  write(root_ / "mixed" / "4.rom", plainRom(8));
  for (const std::string mode : {"--list", "--json"}) {
    const ProcessResult run = test::runProgram(
        "/bin/sh", {"-c", "\"$0\" \"$1\" \"$2\" 2>&1", FDPT_BINARY, mode, path("mixed")}, "");
    EXPECT_EQ(run.exitStatus, 1) << mode;
    std::vector<std::size_t> at;  // where each name is first and last, in the files' order
    for (const std::string name : {"1.rom", "2-dangling", "3.bin", "4.rom"}) {
      at.push_back(run.out.find(path("mixed/" + name)));
      at.push_back(run.out.rfind(path("mixed/" + name)));
      ASSERT_NE(at.back(), std::string::npos) << mode << ": " << name << " is not named";
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << mode << "\n" << run.out.substr(0, 2000);
  }
}

// Every name of a folder gives one line, or is a piece of a set listed: a set that loops or
// names a file that is no piece is an error line for its .BIO, the file it names listed on its
// own; a link to nothing, or one that loops, is a note on stderr that leaves the status alone.
TEST_F(CollectionRun, NothingIsDroppedInSilence) {
  const Bytes data = test::codeLikeBytes(0x10000, 13);
  write(root_ / "sets" / "self" / "A.BIO", test::recoverySetPiece(0x20000, 0, false, "A.BIO", data));
  write(root_ / "sets" / "mutual" / "A.BIO", test::recoverySetPiece(0x20000, 0, false, "B.BIO", data));
  write(root_ / "sets" / "mutual" / "B.BIO", test::recoverySetPiece(0x20000, 0, false, "A.BIO", data));
  write(root_ / "sets" / "named" / "A.BIO", test::recoverySetPiece(0x20000, 0, false, "plain.rom", data));
  write(root_ / "sets" / "named" / "plain.rom", plainRom(5));
  const ProcessResult sets = fdpt({"--json", path("sets")});
  EXPECT_EQ(sets.exitStatus, 1);
  EXPECT_EQ(queryListing(sets.out,
                         "[(l['file'], 'error' in l) for l in doc] == [(names[0], True), (names[1], True), "
                         "(names[2], True), (names[3], False), (names[4], True)]",
                         {path("sets/mutual/A.BIO"), path("sets/mutual/B.BIO"), path("sets/named/A.BIO"),
                          path("sets/named/plain.rom"), path("sets/self/A.BIO")}),
            "True");
  EXPECT_EQ(std::count(sets.err.begin(), sets.err.end(), '\n'), 4) << sets.err;

  write(root_ / "links" / "a.rom", plainRom(6));
  fs::create_symlink(root_ / "links" / "gone", root_ / "links" / "dangling");
  fs::create_symlink("loop1", root_ / "links" / "loop2");
  fs::create_symlink("loop2", root_ / "links" / "loop1");
  fs::create_symlink("a.rom", root_ / "links" / "z-link.rom");
  const ProcessResult links = fdpt({"--json", path("links")});
  EXPECT_EQ(links.exitStatus, 0);
  EXPECT_EQ(links.err, "fdpt: " + path("links/dangling") + ": skipped: a symbolic link to nothing\n" +
                           "fdpt: " + path("links/loop1") + ": skipped: a symbolic link that loops\n" +
                           "fdpt: " + path("links/loop2") + ": skipped: a symbolic link that loops\n");
  EXPECT_EQ(queryListing(links.out, "[l['file'] for l in doc] == names",
                         {path("links/a.rom"), path("links/z-link.rom")}),
            "True");
}

// The walk goes as deep as folders nest, each folder's names in order around its subfolders.
TEST_F(CollectionRun, DeepFoldersAreWalkedInOrder) {
  fs::path deep = root_ / "deep";
  for (int level = 0; level < 200; ++level) {
    write(deep / "a.rom", plainRom(7));
    deep /= "m";
  }
  for (int level = 199; level >= 0; --level) {
    deep = deep.parent_path();
    write(deep / "z.rom", plainRom(8));
  }
  // Each folder: a.rom, then all of m, then z.rom.
  std::vector<std::string> order;
  std::function<void(const fs::path&, int)> walk = [&](const fs::path& folder, int level) {
    order.push_back((folder / "a.rom").string());
    if (level + 1 < 200) walk(folder / "m", level + 1);
    order.push_back((folder / "z.rom").string());
  };
  walk(root_ / "deep", 0);
  const ProcessResult result = fdpt({"--summary", "--json", path("deep")});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::string files;
  for (const std::string& file : order) files += file + "\n";
  EXPECT_EQ(test::runPython("-c", {"import json, sys\nfor l in sys.stdin: print(json.loads(l)['file'])"},
                            result.out)
                .out,
            files);
}

// A folder as a user keeps one: the two chips of an AT's BIOS, an adapter's option ROM, a
// recovery set and a file with no table.
class UserFolder : public CollectionRun {
 protected:
  void SetUp() override {
    CollectionRun::SetUp();
    const auto [even, odd] = test::splitIntoChips(test::summedToZero(test::fortySevenTypeRom()));
    write(root_ / "user" / "AT-U27.BIN", even);
    write(root_ / "user" / "AT-U47.BIN", odd);
    Bytes adapter = test::codeLikeBytes(16 * 1024, 31);
    adapter[0] = 0x55;
    adapter[1] = 0xAA;
    adapter[2] = 16 * 1024 / 512;
    test::place(adapter, 0x400, test::atTypeTable(20));
    write(root_ / "user" / "adapter.rom", adapter);
    writeRecoverySet(root_ / "user", "1007.BIO", "1007.BI1", "1007.BI1");
    // A set whose halves are swapped, with no boot-block file beside it.
    const Bytes image = test::memberAcrossHalves();
    write(root_ / "user" / "SWAP.BIO",
          test::recoverySetPiece(0x20000, 0, false, "SWAP.BI1", Bytes(image.begin() + 0x10000, image.end())));
    write(root_ / "user" / "SWAP.BI1",
          test::recoverySetPiece(0x20000, 0x10000, true, "", Bytes(image.begin(), image.begin() + 0x10000)));
    write(root_ / "user" / "notable.bin", test::codeLikeBytes(32 * 1024, 2));
  }
};

TEST_F(UserFolder, ThePairOnceTheOptionRomAtC800TheSetJoined) {
  const ProcessResult result = fdpt({"--list", "--json", path("user")});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> files{
      path("user/1007.BIO"), path("user/1007.BI1"), path("user/AT-U27.BIN"),  path("user/AT-U47.BIN"),
      path("user/SWAP.BIO"), path("user/SWAP.BI1"), path("user/adapter.rom"), path("user/notable.bin")};
  EXPECT_EQ(
      queryListing(result.out,
                   "[l['source']['files'] for l in doc] == [names[0:2], names[2:4], names[4:6], names[6:7], "
                   "names[7:8]] and [l['file'] for l in doc] == names[0:7:2] + names[7:8]",
                   files),
      "True");
  EXPECT_EQ(queryListing(result.out, "[(l['table'] or {}).get('address') for l in doc]"),
            "['F000:E401', 'F000:E401', 'F000:E401', 'C800:0400', None]");
  EXPECT_EQ(queryListing(result.out, "doc[2]['table']['container']['layout']"), "'halves-swapped'");
  EXPECT_EQ(queryListing(result.out, "len(doc[1]['table']['entries']), doc[1]['notes'][0][:46]"),
            "(47, 'a two-chip set found in its folder: AT-U27.BIN')");
}

// --fit and --fit-image reach every file: the fit key on each line, a file without a table too,
// and with --summary one line a file with what fits.
TEST_F(UserFolder, EveryFileIsFittedAndSummedUpInALine) {
  const ProcessResult json = fdpt({"--list", "--json", "--fit", "615x4x17", path("user")});
  EXPECT_EQ(json.exitStatus, 0) << json.err;
  EXPECT_EQ(
      queryListing(json.out, "[(l['fit']['exact'], [u['type'] for u in l['fit']['usable']]) for l in doc]"),
      "[([2, 6], [1]), ([2, 6], [1]), ([2, 6], [1]), ([2, 6], [1]), ([], [])]");
  const ProcessResult text =
      fdpt({"--list", "--fit", "615x4x17", path("user/notable.bin"), path("user/adapter.rom")});
  EXPECT_NE(text.out.find("Disk to fit: 615 cylinders, 4 heads, 17 sectors per track\n"), std::string::npos);
  EXPECT_NE(text.out.find("\n== " + path("user/adapter.rom") + "\n"), std::string::npos);
  EXPECT_NE(text.out.find("  no drive type table to fit it to\n"), std::string::npos);  // notable.bin
  EXPECT_NE(text.out.find("   21.4   exact\n"), std::string::npos);  // the adapter's type 2
  const ProcessResult summary = fdpt({"--list", "--summary", "--fit", "820x6x17", path("user")});
  EXPECT_EQ(summary.exitStatus, 0) << summary.err;
  EXPECT_EQ(summary.out,
            path("user/1007.BIO") + ": F000:E401; 47 types; recovery-set; no date; exact none; usable 3\n" +
                path("user/AT-U27.BIN") + " and " + path("user/AT-U47.BIN") +
                ": F000:E401; 47 types; raw; no date; exact none; usable 3\n" + path("user/SWAP.BIO") +
                ": F000:E401; 47 types; lha-members; no date; exact none; usable 3\n" +
                path("user/adapter.rom") + ": C800:0400; 20 types; raw; no date; exact none; usable 3\n" +
                path("user/notable.bin") + ": no table; no date; exact none; usable none\n");
  const ProcessResult summaryJson = fdpt({"--summary", "--json", path("user/adapter.rom")});
  EXPECT_EQ(summaryJson.out,
            "{\"file\": \"" + path("user/adapter.rom") + "\", \"files\": [\"" + path("user/adapter.rom") +
                "\"], \"address\": \"C800:0400\", \"types\": 20, \"container\": null, \"date\": null}\n");
}

// The progress line counts the folder's files, each once: at the end every file of the folder
// is done, the chips of a pair and the pieces of a set, each listed with the others, too.
TEST_F(UserFolder, TheProgressCountsEveryFileOnceWhateverIsListedWithIt) {
  Options options;
  options.list = true;
  options.json = true;
  for (const unsigned workers : {1u, 4u}) {
    std::size_t done = 0;
    std::size_t found = 0;
    std::size_t entries = 0;
    listCollectionInOrder(
        {path("user")}, options, workers, [&](const CollectionEntry&) { ++entries; },
        [&](std::size_t doneNow, std::size_t foundNow) {
          done = doneNow;
          found = foundNow;
        });
    EXPECT_EQ(entries, 5u) << workers << " workers";
    EXPECT_EQ(done, 8u) << workers << " workers";
    EXPECT_EQ(found, 8u) << workers << " workers";
  }
}

}  // namespace
}  // namespace fdpt
