// Every saved fuzz input, run again through its target's check: the corpus holds the inputs
// that reached new code and the faults found once, so each must still pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/disk_image_check.h"
#include "fuzz/firmware_checks.h"
#include "fuzz/key_decoder_check.h"
#include "fuzz/line_entry_check.h"
#include "fuzz/prompted_input_check.h"
#include "fuzz/whole_run_check.h"

namespace fdpt::fuzz {
namespace {

namespace fs = std::filesystem;

using Check = void (*)(const std::uint8_t*, std::size_t);

// Runs one test for each row of a table that pairs a corpus folder with a check function. The test
// reads the folder's files one at a time and hands the bytes to the check, where a normal return
// is a pass and an exception a failure. The failure is recorded against the file's name and the
// loop goes on, so one bad input does not hide the next.
struct Target {
  const char* name;
  Check check;
};

// The name is both the folder under fuzz/corpus and the test's suffix, so it must be unique and
// hold only characters GoogleTest accepts in a test name.
const Target targets[] = {
    {"prompted_input", checkPromptedInput},
    {"line_entry", checkLineEntry},
    {"key_decoder", checkKeyDecoder},
    {"whole_run", checkWholeRun},
    {"lzss", checkLzss},
    {"lzari", checkLzari},
    {"lh5", checkLh5},
    {"nibble_lz_decoder", checkNibbleLzDecoder},
    {"lha_members", checkLhaMembers},
    {"module_directories", checkModuleDirectories},
    {"lh5_streams", checkLh5Streams},
    {"bcp", checkBcp},
    {"nibble_lz_modules", checkNibbleLzModules},
    {"recovery_set", checkRecoverySet},
    {"nested_recovery_sets", checkNestedRecoverySets},
    {"disk_image", checkDiskImage},
};

std::vector<std::uint8_t> contentsOf(const fs::path& file) {
  // Binary mode keeps the saved bytes exact where text mode would translate line endings.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EverySavedInputPasses) {
  const fs::path directory = fs::path(FDPT_SOURCE_DIR) / "fuzz" / "corpus" / GetParam().name;
  // Fatal, because directory_iterator would throw on a missing folder.
  ASSERT_TRUE(fs::is_directory(directory)) << directory;
  int replayed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    const std::vector<std::uint8_t> input = contentsOf(entry.path());
    try {
      GetParam().check(input.data(), input.size());
    } catch (const std::exception& failure) {
      ADD_FAILURE() << entry.path().filename() << ": " << failure.what();
    } catch (...) {
      ADD_FAILURE() << entry.path().filename() << ": an exception of an unknown type";
    }
    // Failed inputs count too, so the expectation below fires only when the folder holds no
    // regular file.
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "no saved inputs in " << directory;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<Target>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace fdpt::fuzz
