// Whole runs of --list and --json on machines, ROMs and memory images built here: what each
// reports, read back through a real JSON parser that also checks every decoded field against
// its bytes, and how an unusable source or output ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bios_images.h"
#include "support/listing_fixtures.h"
#include "support/process.h"
#include "support/python.h"

namespace fdpt {
namespace {

using test::Bytes;
using test::fortySevenTypeRom;
using test::memoryImage;
using test::ProcessResult;
using test::queryListing;
using test::TemporaryFile;

// Runs the built program once, with input as its whole standard input, and gives back its output,
// its messages and its exit status.
ProcessResult fdpt(const std::vector<std::string>& arguments, const std::string& input = "") {
  return test::runProgram(FDPT_BINARY, arguments, input);
}

// Tests that cannot do without the Python parser use this fixture. Those named ListingOutput are
// plain tests, so they still run where Python is missing.
class ListingRun : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running at all, so no body has to check for
  // Python itself.
  void SetUp() override {
    if (!test::python3Installed()) GTEST_SKIP() << "python3 is not installed";
  }

  // The JSON of a run that must succeed, quietly.
  static std::string json(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = arguments;
    all.push_back("--json");
    const ProcessResult result = fdpt(all);
    // These are EXPECT and not ASSERT because a fatal assertion needs a function returning void.
    // After a failure the output is still returned, and the caller's queries run on it.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }
};

TEST_F(ListingRun, BuiltInAtHasItsDrivesAndFourteenTypes) {
  const std::string out = json({});
  // The query is a Python expression over the parsed document doc, and the expected text is
  // Python's own printing of its value: single quotes, True and None.
  EXPECT_EQ(queryListing(out, "doc['source'], doc['layout']"),
            "({'kind': 'built-in-at', 'files': []}, 'at')");
  // Vectors 65 and 70 are 41h and 46h. The type follows from the address: entries are 16 bytes and
  // count from 1, so E481h - E401h = 80h is 8 entries on, type 9.
  EXPECT_EQ(queryListing(out, "[(d['drive'], d['vector'], d['address'], d['type']) for d in doc['drives']]"),
            "[(0, 65, 'F000:E411', 2), (1, 70, 'F000:E481', 9)]");
  EXPECT_EQ(queryListing(out, "doc['table']['address'], doc['table']['found'], len(doc['table']['entries'])"),
            "('F000:E401', 'built-in', 14)");
  // Index 8 is type 9. The capacity leaves out one cylinder: 899 * 15 * 17 * 512 = 117373440.
  EXPECT_EQ(queryListing(out, "doc['table']['entries'][8]['entry']"),
            "{'cylinders': 900, 'heads': 15, 'write_precompensation': 65535, 'control': 8, "
            "'landing_zone': 901, 'sectors_per_track': 17, 'capacity': 117373440}");
}

TEST_F(ListingRun, BuiltInXtInItsOwnLayout) {
  const std::string out = json({"--machine", "xt"});
  EXPECT_EQ(queryListing(out, "doc['layout'], doc['table']['address'], len(doc['table']['entries'])"),
            "('xt', 'C800:0256', 4)");
  // XT types count from 0, so a drive pointing at the table's own address has type 0. A drive
  // without a vector is still listed, with a null type.
  EXPECT_EQ(queryListing(out, "[(d['address'], d['type']) for d in doc['drives']]"),
            "[('C800:0256', 0), ('0000:0000', None)]");
  // The XT layout has its own fields, such as ecc_burst and the three timeouts. Capacity again
  // leaves out a cylinder: 374 * 8 * 17 * 512 = 26042368.
  EXPECT_EQ(queryListing(out, "doc['table']['entries'][1]['entry']"),
            "{'cylinders': 375, 'heads': 8, 'reduced_write_current': 375, 'write_precompensation': 375, "
            "'ecc_burst': 11, 'control': 5, 'standard_timeout': 12, 'format_timeout': 180, "
            "'check_timeout': 40, 'sectors_per_track': 17, 'capacity': 26042368}");
  // Drive 1 has no vector: not present, and nothing in the XT table is reserved.
  EXPECT_EQ(queryListing(out,
                         "[d['present'] for d in doc['drives']], "
                         "[e['reserved'] for e in doc['table']['entries']]"),
            "([True, False], [False, False, False, False])");
  // The AT's table read in the XT layout: four entries from entry 1, no translated forms.
  EXPECT_EQ(queryListing(json({"--layout", "xt"}), "doc['layout'], len(doc['table']['entries'])"),
            "('xt', 4)");
}

TEST_F(ListingRun, RomWithFortySevenTypes) {
  TemporaryFile rom(test::asString(fortySevenTypeRom()));
  const std::string out = json({"--rom", rom.path()});
  // The paths passed as the last argument are the list names inside the query. Comparing there
  // spares the test from writing a temporary path the way Python would print it. A ROM has no
  // drives to report, hence the empty list.
  EXPECT_EQ(queryListing(out, "doc['source']['kind'], doc['source']['files'] == names, doc['drives']",
                         {rom.path()}),
            "('rom', True, [])");
  // The linear address is the segment times 16 plus the offset: F0000h + E401h = FE401h = 1041409.
  EXPECT_EQ(queryListing(out, "doc['table']['address'], doc['table']['linear'], doc['table']['found']"),
            "('F000:E401', 1041409, 'scan')");
  EXPECT_EQ(queryListing(out, "[e['type'] for e in doc['table']['entries']] == list(range(1, 48))"), "True");
  // Type 15, at index 14, is all zero bytes. It must stay in the list, marked reserved, or every
  // later type would move down by one.
  EXPECT_EQ(queryListing(out, "doc['table']['entries'][14]['bytes'] == [0] * 16"), "True");
  EXPECT_EQ(queryListing(out, "[e['type'] for e in doc['table']['entries'] if e['reserved']]"), "[15]");
  EXPECT_EQ(queryListing(out, "doc['table']['entries'][46]['entry']['cylinders']"), "2314");
}

// The table in the LH5-packed system BIOS module: where it lies in memory, in its module and in
// the file, in the JSON, the text and the dialogue alike.
TEST_F(ListingRun, TableInACompressedImage) {
  Bytes runtime = test::packableRuntime(3);
  // Offset 16A01h in the module is 92673, the module_offset expected below. Shown as F000:6A01,
  // linear F6A01h, it puts the module's start at E0000h.
  test::place(runtime, 0x16A01, test::atTypeTable(46));
  TemporaryFile rom(test::asString(test::lhaMemberImage(runtime)));
  const std::string out = json({"--rom", rom.path()});
  EXPECT_EQ(
      queryListing(out, "doc['table']['address'], doc['table']['container'], len(doc['table']['entries'])"),
      "('F000:6A01', {'format': 'lha-members', 'module': 'original.tmp', 'module_offset': 92673, "
      "'file_offset': 131072, 'layout': None}, 46)");
  const ProcessResult text = fdpt({"--list", "--rom", rom.path()});
  EXPECT_NE(
      text.out.find("Drive type table at F000:6A01 (in the LH5-packed system BIOS module 'original.tmp', "
                    "id 5000h, offset 16A01h; found by a scan), types 1 to 46:\n"),
      std::string::npos)
      << text.out;
  // The same image goes through the dialogue, with its answers on standard input, to show that it
  // finds the table where the listing does.
  const ProcessResult dialogue = fdpt({"--rom", rom.path(), "--stream"}, "Y\n0\n1\n");
  // The whole of standard error is compared, so the note about the scan must be the one message.
  EXPECT_EQ(dialogue.err,
            "fdpt: " + rom.path() +
                ": a scan found a drive type table at F000:6A01 (entry 1) in the LH5-packed system "
                "BIOS module 'original.tmp', id 5000h; give --table SEG:OFF to use another address\n");
  EXPECT_NE(dialogue.out.find("THE DRIVE DESCRIPTOR TABLE IS AT F000:6A01\n"), std::string::npos)
      << dialogue.out;
  // The entry's 16 bytes are printed in hexadecimal, low byte first: 32 1 is 0132h, 306 cylinders,
  // then 4 heads; near the end 31 1 is 305, the landing zone, and 11 is 17 sectors per track.
  EXPECT_NE(dialogue.out.find("32 1 4 0 0 80 0 0 0 0 0 0 31 1 11 0"), std::string::npos) << dialogue.out;
}

TEST_F(ListingRun, TwoChipSplitListsTheSameTable) {
  const Bytes whole = fortySevenTypeRom();
  // The same bytes are given once whole and once as two chips, so any difference between the
  // listings comes from how the pair is joined.
  const auto [even, odd] = test::splitIntoChips(whole);
  TemporaryFile wholeFile(test::asString(whole));
  TemporaryFile evenFile(test::asString(even));
  TemporaryFile oddFile(test::asString(odd));
  const std::string one = json({"--rom", wholeFile.path()});
  const std::string two = json({"--rom", evenFile.path(), "--rom-odd", oddFile.path()});
  EXPECT_EQ(queryListing(two, "doc['source']['files'] == names", {evenFile.path(), oddFile.path()}), "True");
  // The expected side is the other run's table, so addresses, bytes and decoded fields must all
  // agree. Only the source may differ.
  EXPECT_EQ(queryListing(two, "doc['table']"), queryListing(one, "doc['table']"));
}

TEST_F(ListingRun, AdapterRomAtItsBase) {
  TemporaryFile file(test::asString(test::xtAdapterRom()));
  // With base C800 the table's offset in the file is its offset in the segment: C8000h + 256h =
  // 819798.
  const std::string out = json({"--rom", file.path(), "--base", "C800", "--layout", "xt"});
  EXPECT_EQ(queryListing(out,
                         "doc['layout'], doc['table']['address'], doc['table']['linear'], "
                         "doc['table']['found']"),
            "('xt', 'C800:0256', 819798, 'scan')");
  EXPECT_EQ(queryListing(out, "[e['entry']['cylinders'] for e in doc['table']['entries']]"),
            "[306, 375, 306, 306]");
  // The base is in lower case here and the offset lacks its leading zero; both must be read as the
  // same address the scan found.
  const std::string given =
      json({"--rom", file.path(), "--base", "c800", "--layout", "xt", "--table", "C800:256"});
  // The second query puts the literal 'given' where the first reads the found field, so the
  // entries must match while the way they were found differs.
  EXPECT_EQ(queryListing(given, "doc['table']['found'], doc['table']['entries']"),
            queryListing(out, "'given', doc['table']['entries']"));
  // An option ROM lies at C800 without --base as well.
  EXPECT_EQ(queryListing(json({"--rom", file.path(), "--layout", "xt"}), "doc['table']"),
            queryListing(out, "doc['table']"));
}

TEST(ListingOutput, ChipsThatAreNoPairAreOneLineAndStatusTwo) {
  const auto [even, odd] = test::splitIntoChips(fortySevenTypeRom());
  TemporaryFile evenFile(test::asString(even));
  // Half of the odd chip, 16 KiB against the even chip's 32 KiB, makes a pair of unequal sizes.
  TemporaryFile shortFile(test::asString(Bytes(odd.begin(), odd.begin() + 16 * 1024)));
  // The link has another name but leads to the even chip's file, so comparing the two paths as
  // text would not be enough to refuse it.
  const std::string link = evenFile.path() + "-link";
  ASSERT_EQ(::symlink(evenFile.path().c_str(), link.c_str()), 0);
  // Each row pairs an odd chip with the message expected; the message opens with the odd chip's
  // path.
  for (const auto& [oddPath, said] : std::vector<std::pair<std::string, std::string>>{
           {evenFile.path(), evenFile.path() +
                                 ": --rom and --rom-odd name the same file; the chips of a pair are "
                                 "two files\n"},
           {link, link + ": --rom and --rom-odd name the same file; the chips of a pair are two files\n"},
           {shortFile.path(), shortFile.path() + ": is 16384 bytes, the even chip " + evenFile.path() +
                                  " 32768 bytes; both chips of a pair are the same size\n"}}) {
    // The listing and the dialogue must refuse the pair alike, before either writes anything to
    // standard output.
    for (const char* form : {"--list", "--stream"}) {
      const ProcessResult result = fdpt({form, "--rom", evenFile.path(), "--rom-odd", oddPath});
      EXPECT_EQ(result.exitStatus, 2) << oddPath;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "fdpt: " + said);
    }
  }
  ::unlink(link.c_str());
}

// The README's adapter example, `--rom adapter.bin --base C800 --list --layout xt`, on an
// adapter ROM laid out as real ones are: every entry of its table, and the AT listing's hint.
TEST_F(ListingRun, ReadmesAdapterExampleOnARealAdapterLayout) {
  for (const int types : {4, 15}) {
    TemporaryFile file(test::asString(test::xtAdapterRomWithLandingZones(types)));
    const ProcessResult text = fdpt({"--rom", file.path(), "--base", "C800", "--list", "--layout", "xt"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    // Types count from 0, so a table of 15 ends at type 14. The file starts at C800:0000, which
    // makes the file offset equal to the offset in the segment.
    EXPECT_NE(text.out.find("Drive type table at C800:03FF (file offset 3FFh; found by a scan), types 0 to " +
                            std::to_string(types - 1) + ":\n"),
              std::string::npos)
        << text.out;
    const std::string out = json({"--rom", file.path(), "--base", "C800", "--layout", "xt"});
    EXPECT_EQ(queryListing(out, "doc['table']['address'], len(doc['table']['entries'])"),
              "('C800:03FF', " + std::to_string(types) + ")");
    // Only the first four cylinder counts are compared, so that one expectation serves both the
    // 4-entry and the 15-entry table.
    EXPECT_EQ(queryListing(out, "[e['entry']['cylinders'] for e in doc['table']['entries']][:4]"),
              "[306, 612, 306, 612]");
    // Without --layout the ROM is read in the AT layout, which finds no table in it. The run fails
    // with status 1, but names the XT table's address and the option to use.
    const ProcessResult at = fdpt({"--rom", file.path(), "--base", "C800", "--list"});
    EXPECT_EQ(at.exitStatus, 1);
    EXPECT_NE(at.err.find("an XT drive table lies at C800:03FF: try --layout xt with --list"),
              std::string::npos)
        << at.err;
  }
}

TEST_F(ListingRun, MemoryImageWithTranslatedAndPlainDrives) {
  TemporaryFile image(test::asString(memoryImage(true)));
  const std::string out = json({"--memory", image.path()});
  EXPECT_EQ(queryListing(out,
                         "doc['source']['kind'], doc['table']['address'], doc['table']['found'], "
                         "len(doc['table']['entries'])"),
            "('memory', 'F000:E401', 'scan', 14)");
  // Drive 0's vector points outside the table, so it has no type although its entry is decoded.
  // Drive 1 points 16 bytes past the table's start, at type 2.
  EXPECT_EQ(queryListing(out, "[(d['address'], d['type']) for d in doc['drives']]"),
            "[('9FC0:0000', None), ('F000:E411', 2)]");
  EXPECT_EQ(queryListing(out, "doc['drives'][0]['translated']"),
            "{'logical': {'cylinders': 1024, 'heads': 255, 'sectors_per_track': 63}, "
            "'physical': {'cylinders': 16383, 'heads': 16, 'sectors_per_track': 63}, 'checksum_ok': True}");
  // The capacity comes from the logical geometry less one cylinder: 1023 * 255 * 63 * 512 =
  // 8414461440. An entry that is not translated gives null for that field.
  EXPECT_EQ(queryListing(out, "doc['drives'][0]['entry']['capacity'], doc['drives'][1]['translated']"),
            "(8414461440, None)");

  // This image differs in its checksum: the translated entry is still reported, with checksum_ok
  // false.
  TemporaryFile broken(test::asString(memoryImage(false)));
  EXPECT_EQ(queryListing(json({"--memory", broken.path()}), "doc['drives'][0]['translated']['checksum_ok']"),
            "False");
}

TEST_F(ListingRun, MemoryImageWithAGivenTableOrNone) {
  TemporaryFile image(test::asString(memoryImage(true)));
  // The given table starts one entry later, at E411, so 13 of the 14 entries remain and drive 1,
  // which points there, becomes type 1.
  const std::string given = json({"--memory", image.path(), "--table", "F000:E411"});
  EXPECT_EQ(queryListing(given,
                         "doc['table']['found'], len(doc['table']['entries']), "
                         "[d['type'] for d in doc['drives']]"),
            "('given', 13, [None, 1])");
  // A megabyte of zero bytes has no table to find. That is no failure for a memory image: json()
  // still expects status 0, and both drives are listed.
  TemporaryFile bare(std::string(0x100000, '\0'));
  EXPECT_EQ(queryListing(json({"--memory", bare.path()}), "doc['table'], len(doc['drives'])"), "(None, 2)");
}

// Names of files that exist, with every kind of byte a JSON string must escape or replace.
const std::vector<std::string> hostileNames{"quote\"and\\backslash",
                                            "new\nline\ttab\rreturn",
                                            "controls-\x01\x1f\x7f",
                                            "latin1-\xe9\xff",
                                            "cut-\xe2\x82",
                                            "overlong-\xc0\xaf-surrogate-\xed\xa0\x80",
                                            "fine-\xc3\xa9-\xf0\x9f\x98\x80",
                                            "\"}], \"table\": null, \"x\": [\""};

TEST_F(ListingRun, HostileFileNamesGiveValidJson) {
  // The process id in the directory's name keeps test runs going on at the same time out of each
  // other's files.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("fdpt-names-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto [evenBytes, oddBytes] = test::splitIntoChips(fortySevenTypeRom());
  const Bytes image = memoryImage(true);
  for (std::size_t index = 0; index < hostileNames.size(); ++index) {
    const std::string even = (directory / ("e-" + hostileNames[index])).string();
    // The odd chip takes the next name in the list, and the last wraps round to the first, so each
    // run must write two different hostile names in one array.
    const std::string odd = (directory / ("o-" + hostileNames[(index + 1) % hostileNames.size()])).string();
    const std::string memory = (directory / ("m-" + hostileNames[index])).string();
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // before the program reads it.
    std::ofstream(even, std::ios::binary) << test::asString(evenBytes);
    std::ofstream(odd, std::ios::binary) << test::asString(oddBytes);
    std::ofstream(memory, std::ios::binary) << test::asString(image);

    const std::string rom = json({"--rom", even, "--rom-odd", odd});
    // Python's list of names is built from the arguments it receives, so equality shows that the
    // JSON text decodes to the names as Python sees them.
    EXPECT_EQ(queryListing(rom, "doc['source']['files'] == names, len(doc['table']['entries'])", {even, odd}),
              "(True, 47)")
        << index;
    const std::string mem = json({"--memory", memory});
    EXPECT_EQ(queryListing(mem, "doc['source']['files'] == names", {memory}), "True") << index;
  }
  std::filesystem::remove_all(directory);
}

TEST(ListingOutput, TextHasTheTableAndNoQuestions) {
  // The input holds answers the dialogue would take. The listing must ask nothing, and the last
  // check compares this with a run given no input.
  const ProcessResult result = fdpt({"--list"}, "Y\n0\n2\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.find("?"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Drive 0: vector 41h points at F000:E411, type 2\n"), std::string::npos);
  EXPECT_NE(result.out.find("   9        900     15     none      901       17  117,373,440  117.4\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(fdpt({"--list"}).out, result.out);  // the same whatever stdin holds
}

// An XT table read in the AT layout has no sectors per track: said so, with the layout to use.
TEST(ListingOutput, XtTableInTheAtLayoutSuggestsTheXtLayout) {
  const ProcessResult result = fdpt({"--list", "--machine", "xt", "--layout", "at"});
  EXPECT_EQ(result.exitStatus, 0);
  const std::string said =
      "Drive type table at C800:0256 (built in), but none of its 4 entries has sectors per track: it holds "
      "no "
      "AT-layout drive types (an XT table is read with --layout xt)\n";
  // If the output were shorter than the message, the subtraction below would wrap round and substr
  // would throw, so the test stops here instead.
  ASSERT_GE(result.out.size(), said.size());
  EXPECT_EQ(result.out.substr(result.out.size() - said.size()), said) << result.out;
}

// A ROM without a table is one line and status 1; as JSON it is listed as well, its table
// null and the reason given, as a collection lists it.
TEST(ListingOutput, RomWithoutATableIsOneLineAndStatusOne) {
  TemporaryFile rom(test::asString(test::codeLikeBytes(64 * 1024, 3)));
  // Each layout has its own reason, and the text and JSON forms must both give it, word for word,
  // on standard error.
  for (const auto& [layout, reason] : std::vector<std::pair<std::string, std::string>>{
           {"at", ": no drive type table found (give its address with --table SEG:OFF)\n"},
           {"xt", ": no 4-entry XT drive table found (give its address with --table SEG:OFF)\n"}}) {
    const ProcessResult text = fdpt({"--list", "--layout", layout, "--rom", rom.path()});
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "fdpt: " + rom.path() + reason);
    const ProcessResult json = fdpt({"--json", "--layout", layout, "--rom", rom.path()});
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(json.err, "fdpt: " + rom.path() + reason);
    // Only the look inside the JSON needs Python; the status and message checks above run without
    // it.
    if (test::python3Installed()) {
      EXPECT_EQ(test::queryListing(json.out, "doc['table']"), "None") << json.out;
      EXPECT_EQ(test::queryListing(json.out, "doc['layout']"), "'" + layout + "'");
    }
  }
}

TEST(ListingOutput, WriteFailureIsOneLineAndStatusOne) {
  for (const char* form : {"--list", "--json"}) {
    // Every write to /dev/full fails with "no space left", so this shows that a failed write is
    // noticed and reported, not lost when the program exits.
    const ProcessResult result = test::runProgram(FDPT_BINARY, {form}, "", "/dev/full");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "fdpt: cannot write to standard output: No space left on device\n");
  }
}

// The state letter /proc gives a process (R running, S sleeping, Z ended), '?' when it has none.
char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name stands in parentheses and may itself hold spaces or a parenthesis, so the
  // search is for the last one. In "12 (fdpt) S 1" it is at 8 and the state letter at 10.
  const std::size_t end = stat.rfind(')');
  // A process that is gone leaves stat empty, so nothing is found and the answer is '?'.
  return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

// A run with stdout the write end of a pipe that is non-blocking and full when it starts: all
// it writes, after what filled the pipe, and its status. The pipe is read as fast as it fills.
ProcessResult runIntoFullNonBlockingPipe(const std::vector<std::string>& arguments, std::size_t& filled) {
  ProcessResult result;
  int ends[2];
  if (::pipe(ends) != 0) return result;
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, '.');
  filled = 0;
  // The pipe is filled until a write is refused, which it is at once because the pipe does not
  // block. The total tells the caller where the program's own output begins.
  for (ssize_t wrote; (wrote = ::write(ends[1], block.data(), block.size())) > 0;)
    filled += static_cast<std::size_t>(wrote);
  TemporaryFile err("");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate shares the pipe's open file description, so the program finds its standard
  // output non-blocking too, just as it was set above.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Messages go to a file, not to a second pipe, so there is one pipe to drain and neither side
  // can block on the other.
  posix_spawn_file_actions_addopen(&actions, 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<std::string> all{FDPT_BINARY};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change or go away before the spawn.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, FDPT_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  // Nothing is read until the run waits (a writer that waits for the pipe sleeps) or has ended
  // (one that gave up): read at once, the pipe would never be found full.
  for (int look = 0; spawned == 0 && look < 20000; ++look) {
    // The state is looked at about once a millisecond, at most 20000 times, so a program that
    // never sleeps or ends holds the test up for some 20 seconds and not for ever.
    const char state = processState(pid);
    if (state == 'S' || state == 'Z' || state == '?') break;
    ::usleep(1000);
  }
  char buffer[4096];
  // The read gives 0 only once no write end is open. That is why this process closed its own after
  // the spawn; the program's go when it ends.
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a program still blocked on a full pipe could not end,
  // and the two would wait for each other.
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return result;
  // A program ended by a signal has no exit status, so it is given -1, which no normal exit can
  // produce.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err.path());
  result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

// The writer waits for the pipe as the dialogue's does, so that the output comes whole.
TEST(ListingOutput, FullNonBlockingPipeIsWaitedFor) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--json"}, {"--list"}, {"--help"}}) {
    // An ordinary run gives the reference, so the test does not depend on the wording of any of
    // the three outputs.
    const std::string expected = fdpt(arguments).out;
    std::size_t filled = 0;
    const ProcessResult result = runIntoFullNonBlockingPipe(arguments, filled);
    EXPECT_EQ(result.exitStatus, 0) << arguments[0] << ": " << result.err;
    EXPECT_EQ(result.err, "") << arguments[0];
    ASSERT_GE(result.out.size(), filled) << arguments[0];
    // The filler comes out of the pipe first. What follows it must be the complete output, with
    // nothing dropped or written twice around the wait.
    EXPECT_EQ(result.out.substr(filled), expected) << arguments[0];
  }
}

}  // namespace
}  // namespace fdpt
