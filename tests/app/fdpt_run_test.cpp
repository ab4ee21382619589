// Whole runs of the program as a user makes them: stream-mode transcripts compared byte for
// byte, and every way of starting it wrongly with its one line and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bios_images.h"
#include "support/case_name.h"
#include "support/process.h"

namespace fdpt {
namespace {

using test::ProcessResult;
using test::TemporaryFile;

const std::string transcripts = std::string(FDPT_SOURCE_DIR) + "/tests/app/transcripts/";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at white space and knows no quotes, so an argument in an .args file cannot contain a
// blank.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

ProcessResult fdpt(const std::vector<std::string>& arguments, const std::string& input = "") {
  return test::runProgram(FDPT_BINARY, arguments, input);
}

// The first 1040 bytes of a machine whose vector 41h points at 0040:0000, where the entry of the
// worked example lies; every byte after it reads FFh (past the end of the image).
std::string workedExampleImage() {
  // 410h bytes: the 400h of the vector table (256 vectors of 4 bytes) and the 16 of one entry,
  // which ends exactly where the image does.
  std::string image(0x410, '\0');
  // Vector 41h starts at 41h * 4 = 104h with its offset word, left 0; the segment word follows at
  // 106h. Low byte first, 40h there makes 0040:0000, which is linear address 400h.
  image[0x106] = 0x40;
  const unsigned char entry[16] = {100, 2, 4, 100, 2, 0, 1, 11, 5, 10, 100, 20, 99, 2, 17, 0};
  image.replace(0x400, 16, reinterpret_cast<const char*>(entry), 16);
  return image;
}

// What stderr says before the dialogue of an image smaller than 640 KiB.
std::string smallImageNote(const std::string& path, std::size_t bytes) {
  return "fdpt: " + path + ": " + std::to_string(bytes) +
         " bytes is less than 640 KiB; a memory image is the first MiB of a machine's memory, a ROM dump "
         "goes "
         "with --rom\n";
}

// What stderr says before the dialogue of an image whose vectors point at no table it has.
std::string noTableNote(const std::string& path, const std::string& pointing) {
  return "fdpt: " + path + ": " + pointing +
         ", in no drive type table found in C0000h..FFFFFh; the dialogue dumps the bytes there\n";
}

class Transcript : public ::testing::TestWithParam<const char*> {};

TEST_P(Transcript, StreamOutputIsExactlyAsWritten) {
  const std::string name = GetParam();
  TemporaryFile image(workedExampleImage());
  std::vector<std::string> arguments = words(readFile(transcripts + name + ".args"));
  std::string err;
  for (auto& argument : arguments)
    if (argument == "{image}") {
      argument = image.path();
      // The worked example lies in low memory, where no BIOS keeps its table of types.
      err = smallImageNote(image.path(), 1040) + noTableNote(image.path(), "vector 41h points at 0040:0000");
    }
  const ProcessResult result = fdpt(arguments, readFile(transcripts + name + ".in"));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.out, readFile(transcripts + name + ".out"));
}

// A drive whose vector points at an entry of its own in no table, as an emulator's BIOS builds
// them, gets one note on stderr before the dialogue, whose transcript stays as it is; a vector
// into the BIOS's table gets none.
TEST(Run, VectorIntoNoTableGetsOneNoteBesideTheDialogue) {
  test::Bytes image(0x100000, 0);
  const test::Bytes table = test::atTypeTableBytes(14);
  std::copy(table.begin(), table.end(), image.begin() + 0xFE401);
  test::setVector(image, 0x41, 0xF000, 0xE411);
  const DriveEntryBytes typeNine = test::atTypeTable(14)[8];
  std::copy(typeNine.begin(), typeNine.end(), image.begin() + 0x9FC00);
  test::setVector(image, 0x46, 0x9FC0, 0x0000);
  TemporaryFile alone(test::asString(image));
  const ProcessResult drive1 = fdpt({"--memory", alone.path()}, "Y\n1\n1\n");
  EXPECT_EQ(drive1.exitStatus, 0);
  EXPECT_EQ(drive1.err, noTableNote(alone.path(), "vector 46h points at 9FC0:0000"));
  EXPECT_NE(drive1.out.find("THE DRIVE DESCRIPTOR TABLE IS AT 9FC0:0\n"), std::string::npos) << drive1.out;

  test::setVector(image, 0x46, 0xF000, 0xE481);
  TemporaryFile inTable(test::asString(image));
  const ProcessResult both = fdpt({"--memory", inTable.path()}, "Y\n1\n9\n");
  EXPECT_EQ(both.exitStatus, 0);
  EXPECT_EQ(both.err, "");
}

// A new transcript needs its name here besides its three files. The name becomes part of the
// test's name, where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, Transcript,
                         ::testing::Values("xt_worked_example", "at_worked_example", "at_builtin_40",
                                           "at_overflow", "retries", "early_end", "early_end_in_line"),
                         [](const auto& testCase) { return std::string(testCase.param); });

TEST(Run, EmptyInputEndsAtTheFirstQuestionWithBreak) {
  const ProcessResult result = fdpt({"--stream"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "IF YOU WANT HARDCOPY PRESS CTL PRTSC\nIS THIS AN IBM AT (Y/N)? \n*Break*\n");
}

TEST(Run, BreakByteInTheInputEndsTheRun) {
  const ProcessResult result = fdpt({}, "Y\n\x03");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out,
            "IF YOU WANT HARDCOPY PRESS CTL PRTSC\nIS THIS AN IBM AT (Y/N)? Y\n"
            "DRIVE 0 OR 1? \n*Break*\n");
}

TEST(Run, CarriageReturnsEndAnswersLikeLineFeeds) {
  // Each CR LF pair must count as one end; taken as two, it would also answer the next question
  // with an empty line.
  const ProcessResult crlf = fdpt({"--machine", "xt"}, "N\r\n\r\n\r\n\r\n\r\n\r\n");
  const ProcessResult lf = fdpt({"--machine", "xt"}, "N\n\n\n\n\n\n");
  EXPECT_EQ(crlf.out, lf.out);
}

TEST(Run, HelpAndVersionGoToStdout) {
  const ProcessResult help = fdpt({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("usage: fdpt"), std::string::npos);
  EXPECT_NE(help.out.find("--rom FILE"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const ProcessResult version = fdpt({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out.rfind("fdpt ", 0), 0u);
}

// errorContains is looked for in the first line of stderr only, not in the usage that may follow,
// where an option's name could match by chance.
struct BadStart {
  const char* name;
  std::vector<std::string> arguments;
  int exitStatus;
  std::string errorContains;
};

// GoogleTest finds this by the argument's type and prints the name for a failed case, where it
// would otherwise dump the struct's bytes.
void PrintTo(const BadStart& c, std::ostream* out) { *out << c.name; }

class BadInvocation : public ::testing::TestWithParam<BadStart> {};

TEST_P(BadInvocation, SaysWhyOnStderrAndWritesNothing) {
  const BadStart& c = GetParam();
  const ProcessResult result = fdpt(c.arguments, "Y\n0\n1\n");
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.out, "");
  const std::string firstLine = result.err.substr(0, result.err.find('\n') + 1);
  EXPECT_EQ(firstLine.rfind("fdpt: ", 0), 0u) << result.err;
  EXPECT_NE(firstLine.find(c.errorContains), std::string::npos) << result.err;
  // A usage error's one line is followed by where to read how, not by the usage itself.
  EXPECT_EQ(result.err.substr(firstLine.size()), c.exitStatus == 2 ? "Try 'fdpt --help'.\n" : "")
      << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BadInvocation,
    ::testing::Values(
        BadStart{"UnknownOption", {"--frobnicate"}, 2, "unknown option '--frobnicate'\n"},
        BadStart{"CloseUnknownOption", {"--lst"}, 2, "unknown option '--lst'; did you mean --list?\n"},
        BadStart{"BadWidth", {"--width", "50"}, 2, "--width takes 40 or 80"},
        BadStart{"BadMachine", {"--machine", "pc"}, 2, "--machine takes at or xt"},
        BadStart{"MissingValue", {"--memory"}, 2, "needs a value"},
        BadStart{"MachineAndMemory", {"--machine", "xt", "--memory", "/dev/null"}, 2, "only one of"},
        BadStart{"RomAndMachine", {"--rom", "/dev/null", "--machine", "at"}, 2, "only one of"},
        BadStart{"MemoryAndRom", {"--memory", "a", "--rom", "b"}, 2, "only one of"},
        BadStart{"TableWithTheMachine", {"--table", "F000:E401"}, 2, "--table goes with --rom"},
        BadStart{"TableWithMemoryInTheDialogue",
                 {"--memory", "m", "--table", "F000:E401"},
                 2,
                 "--table with --memory goes with --list"},
        BadStart{"TableNotAnAddress",
                 {"--rom", "/nonexistent", "--table", "F000"},
                 2,
                 "--table takes an address SEG:OFF"},
        BadStart{"TableNotHexadecimal",
                 {"--rom", "/nonexistent", "--table", "F000:E40G"},
                 2,
                 "--table takes an address SEG:OFF"},
        BadStart{"BaseTooLong", {"--rom", "/nonexistent", "--base", "C8000"}, 2, "--base takes a segment"},
        BadStart{"BaseWithoutRom", {"--base", "C800"}, 2, "--base goes with --rom"},
        BadStart{"BaseOverTheVectorTable",
                 {"--rom", "/nonexistent", "--base", "0"},
                 2,
                 "a ROM may start at segment 0050"},
        BadStart{"BaseOverTheBiosDataArea",
                 {"--rom", "/nonexistent", "--base", "4F", "--list"},
                 2,
                 "--base '4F' would place the ROM over the interrupt vector table"},
        BadStart{"BaseAtTheLowestSegmentGoesOnToTheFile",
                 {"--rom", "/nonexistent.rom", "--base", "50"},
                 1,
                 "/nonexistent.rom: No such file"},
        BadStart{"OddRomWithoutRom", {"--rom-odd", "odd.bin"}, 2, "--rom-odd goes with --rom"},
        BadStart{
            "ListWithWidth", {"--list", "--width", "40"}, 2, ": --width is for the dialogue, not for --list"},
        BadStart{
            "JsonWithStream", {"--json", "--stream"}, 2, ": --stream is for the dialogue, not for --list"},
        BadStart{"ListWithWidthAndStream",
                 {"--list", "--stream", "--width", "80"},
                 2,
                 ": --width and --stream are for the dialogue, not for --list"},
        BadStart{"LayoutWithoutList", {"--layout", "xt"}, 2, "--layout goes with --list"},
        BadStart{"RepeatedWidth", {"--width", "40", "--width", "80"}, 2, "--width is given more than once"},
        BadStart{"RepeatedTable",
                 {"--rom", "r", "--table", "F000:0", "--table", "F000:1"},
                 2,
                 "--table is given more than once"},
        BadStart{"RepeatedFlag", {"--list", "--json", "--list"}, 2, "--list is given more than once"},
        BadStart{"OperandAfterEndOfOptions", {"--", "--list"}, 2, "unexpected argument '--list'"},
        BadStart{"Operand", {"mem.bin"}, 2, "unexpected argument 'mem.bin'"},
        BadStart{"FlagWithAValue", {"--list=yes"}, 2, "--list takes no value"},
        BadStart{"EmptyMemoryName", {"--memory", ""}, 2, "the file name of --memory must not be empty"},
        BadStart{"EmptyRomName", {"--rom="}, 2, "the file name of --rom must not be empty"},
        BadStart{"EmptyOddRomName",
                 {"--rom", "r", "--rom-odd", ""},
                 2,
                 "the file name of --rom-odd must not be empty"},
        BadStart{"MissingImage",
                 {"--memory", "/nonexistent/image"},
                 1,
                 "/nonexistent/image: No such file or directory"},
        BadStart{"ImageIsADirectory", {"--memory", "/tmp"}, 1, "/tmp: is a directory"},
        BadStart{"MissingRom", {"--rom", "/nonexistent.rom"}, 1, "/nonexistent.rom: No such file"}),
    test::nameOfCase);

TEST(CommandLine, EndOfOptionsAndTheShortVersion) {
  const ProcessResult ended = fdpt({"--machine", "xt", "--"}, "N\n\n\n\n\n\n");
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_EQ(ended.out, fdpt({"--machine", "xt"}, "N\n\n\n\n\n\n").out);
  const ProcessResult version = fdpt({"-V"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, fdpt({"--version"}).out);
}

// An option's value may itself begin with a dash, and "--" as a value is no end of options.
TEST(CommandLine, ValuesAreTakenWhateverTheyLookLike) {
  // --list is taken as the file name here, so the run fails on the file (status 1) and not on the
  // command line (status 2).
  const ProcessResult dash = fdpt({"--memory", "--list"});
  EXPECT_EQ(dash.exitStatus, 1);
  EXPECT_EQ(dash.err, "fdpt: --list: No such file or directory\n");
}

TEST(BadInvocation, ShortImageIsRefusedNamingTheFile) {
  TemporaryFile image(std::string(1023, '\0'));
  const ProcessResult result = fdpt({"--memory", image.path()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("fdpt: " + image.path() + ": too short", 0), 0u) << result.err;
}

TEST(BadInvocation, ImageOfExactlyTheVectorTableIsAccepted) {
  // With each vector zero, 41h points at 0:0, which the run reports as the table's address and
  // does not refuse.
  TemporaryFile image(std::string(1024, '\0'));
  const ProcessResult result = fdpt({"--memory", image.path()}, "N\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.out.find("THE DRIVE DESCRIPTOR TABLE IS AT 0:0\n"), std::string::npos);
}

// A file far smaller than a machine's memory is likely a ROM dump: a note says where it goes.
TEST(Run, SmallImageGetsANoteBeforeTheOutput) {
  for (const bool list : {false, true}) {
    // 640 * 1024 - 1 = 655359 bytes still gets the note and 655360 does not, in the dialogue and
    // the listing alike.
    for (const std::size_t size :
         {std::size_t{64 * 1024}, std::size_t{640 * 1024 - 1}, std::size_t{640 * 1024}}) {
      TemporaryFile image(std::string(size, '\0'));
      std::vector<std::string> arguments{"--memory", image.path()};
      if (list) arguments.push_back("--list");
      const ProcessResult result = fdpt(arguments, "N\n");
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.err, size < 640 * 1024 ? smallImageNote(image.path(), size) : "") << size;
      EXPECT_FALSE(result.out.empty());
    }
  }
}

// A device has no size, as /dev/mem has none: it is read on demand like any image.
TEST(Run, DeviceWithoutASizeIsReadOnDemand) {
  // /dev/zero never ends, so a program that read its whole image first would not get to the
  // question.
  const ProcessResult zeros = fdpt({"--memory", "/dev/zero"}, "N\n");
  EXPECT_EQ(zeros.exitStatus, 0);
  EXPECT_NE(zeros.out.find("THE DRIVE DESCRIPTOR TABLE IS AT 0:0\n0 0 0 0"), std::string::npos);
  const ProcessResult empty = fdpt({"--memory", "/dev/null"}, "N\n");
  EXPECT_EQ(empty.exitStatus, 1);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "fdpt: /dev/null: cannot read the interrupt vector table\n");
}

// The peak resident memory, in KiB, of a run with stdin from `inputPath` and stdout to
// /dev/null; -1 when it could not be run or did not end with status 0.
long peakMemoryOfRun(const std::string& inputPath) {
  // wait4 gives the resource usage of this one child; the usage of all children together would mix
  // in earlier runs.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(inputPath.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    // _exit, not exit: the child is a copy of the test program and must not run its exit handlers
    // or flush its buffers a second time. Status 127 then makes the caller return -1.
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    ::execl(FDPT_BINARY, FDPT_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// An input far longer than any answer: once the line is full, every key is refused with a
// tone, and a run fed millions of them must not keep growing. 8 MiB of keys would hold more
// than 128 MiB if each of their tones were kept.
TEST(Run, MillionsOfRefusedKeysKeepTheMemorySmall) {
  // No newline is among the keys, so the first line is never ended. 128 MiB over 8 Mi keys is 16
  // bytes a tone; the limit checked below is half of that total.
  TemporaryFile input(std::string(8 * 1024 * 1024, 'A'));
  const long peak = peakMemoryOfRun(input.path());
  // -1 would pass the upper limit, so a run that failed has to be caught first.
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, 64 * 1024) << "KiB at the peak";
}

TEST(OutputFailure, FullDeviceIsReportedWithStatusOne) {
  // /dev/full can be opened but fails each write with ENOSPC, as a full disk would.
  const ProcessResult result =
      test::runProgram(FDPT_BINARY, {"--machine", "xt"}, "N\n\n\n\n\n\n", "/dev/full");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace fdpt

namespace fdpt {
namespace {

// SIGINT is the break key in a pipe too: at a prompt whose input stays open, it ends the run.
TEST(Run, InterruptAtAPromptInAPipeEndsWithBreak) {
  // The write end of the input has to stay open in the test until the child is gone: input that
  // ended would also print *Break*, and the signal would prove nothing.
  int input[2], output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    ::close(input[1]);
    ::close(output[0]);
    ::execl(FDPT_BINARY, FDPT_BINARY, "--stream", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  std::string text;
  char chunk[256];
  // Waits for the whole question before the signal goes out, so that it interrupts a prompt and
  // not the start of the program. A read may return any part of the text, hence the search over
  // all of it so far.
  while (text.find("(Y/N)? ") == std::string::npos) {
    const ssize_t got = ::read(output[0], chunk, sizeof chunk);
    ASSERT_GT(got, 0);
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::kill(child, SIGINT);
  // Reads until the program has closed its output, which shows as 0 only because the test closed
  // its own copy of output[1] above. Draining before waitpid also keeps the child from blocking on
  // a full pipe.
  for (ssize_t got; (got = ::read(output[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(input[1]);
  ::close(output[0]);
  // Death by SIGINT itself would fail here: the program has to catch the signal and end on its
  // own.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text, "IF YOU WANT HARDCOPY PRESS CTL PRTSC\nIS THIS AN IBM AT (Y/N)? \n*Break*\n");
}

}  // namespace
}  // namespace fdpt

namespace fdpt {
namespace {

// A reader that goes away ends the run quietly: no message, status 0.
TEST(OutputFailure, ClosedPipeEndsQuietly) {
  // The read end is closed before the fork, so no process holds it and the first write already
  // meets a pipe without a reader; closing it later would make the moment of failure a matter of
  // timing.
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  ::close(output[0]);
  test::TemporaryFile input("N\n\n\n\n\n\n");
  test::TemporaryFile errors("");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open(input.path().c_str(), O_RDONLY), 0);
    ::dup2(output[1], 1);
    ::dup2(::open(errors.path().c_str(), O_WRONLY), 2);
    ::execl(FDPT_BINARY, FDPT_BINARY, "--machine", "xt", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // SIGPIPE ends a process by default, which would show here as a signal, not an exit.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(errors.path()), "");
}

}  // namespace
}  // namespace fdpt

namespace fdpt {
namespace {

// The access mode the running process holds `path` open with, from /proc; -1 when it holds
// no descriptor of it. Root may write any file, so a file without write permission alone
// would not show a write open.
int accessModeOf(pid_t pid, const std::string& path) {
  namespace fs = std::filesystem;
  // The links in /proc give the resolved path, so a symlink in `path`, such as a linked temporary
  // folder, has to be resolved before comparing.
  const fs::path wanted = fs::canonical(path);
  const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(descriptors)) {
    std::error_code error;
    // The overload with an error code does not throw: a descriptor may be closed between the
    // listing and this read, and the empty path it then gives matches nothing.
    if (fs::read_symlink(entry.path(), error) != wanted) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
    for (std::string field; info >> field;) {
      if (field != "flags:") continue;
      std::string octal;
      info >> octal;
      // The flags are written in octal, and the mask leaves the access mode alone: 0100002 gives
      // 2, O_RDWR, whatever other flags are set.
      return static_cast<int>(std::stoul(octal, nullptr, 8)) & O_ACCMODE;
    }
  }
  return -1;
}

TEST(Run, MemoryFileIsOpenedReadOnly) {
  TemporaryFile image(workedExampleImage());
  ::chmod(image.path().c_str(), 0444);
  test::RunningProgram run(FDPT_BINARY, {"--memory", image.path()});
  // The descriptors can be seen only while the process lives, so it is held at its first question
  // during the check.
  ASSERT_TRUE(run.waitForOutput("(Y/N)? "));
  // O_RDONLY is 0, so a file not held open at all (-1) fails here as well.
  EXPECT_EQ(accessModeOf(run.pid(), image.path()), O_RDONLY);
  const ProcessResult result = run.finish();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.out.find("*Break*"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace fdpt
