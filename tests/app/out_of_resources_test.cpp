// Runs short of resources: where no thread can be made the run goes on in one, few descriptors
// allowed list a folder as many do, and memory that runs out is one line naming the file,
// status 1, whether in --rom or in a folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bios_images.h"
#include "support/firmware_encoders.h"
#include "support/process.h"

namespace fdpt {
namespace {

using test::Bytes;
using test::ProcessResult;
namespace fs = std::filesystem;

void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Four LH5 members of 15 MiB of zeros each, in 1 MiB: decoded, 60 MiB.
Bytes lh5Bomb() {
  const Bytes member = test::lhaMember(Bytes(15 << 20, 0), 0x5000, "original.tmp");
  Bytes bomb;
  for (int copy = 0; copy < 4; ++copy) bomb.insert(bomb.end(), member.begin(), member.end());
  bomb.resize(1024 * 1024, 0xFF);
  return bomb;
}

Bytes plainRom() {
  Bytes rom = test::codeLikeBytes(64 * 1024, 3);
  test::place(rom, 0xE401, test::atTypeTable(47));
  return rom;
}

// Under an address-space limit too small for the bomb's modules; with a stack limit of 1 GiB
// as well, no thread can be made (each would reserve a stack that size), so the run is one
// thread, as it is on a machine out of threads.
const std::vector<std::string> noMemory{"--as=50331648"};
const std::vector<std::string> noMemoryNorThreads{"--as=50331648", "--stack=1073741824"};
const std::vector<std::string> noThreads{"--as=536870912", "--stack=1073741824"};

class OutOfResources : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
    if (::access(prlimit, X_OK) != 0) GTEST_SKIP() << "prlimit is not installed";
    root_ = fs::temp_directory_path() / ("fdpt-resources-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    write(root_ / "mixed" / "a-bomb.bin", lh5Bomb());
    write(root_ / "mixed" / "b-plain.rom", plainRom());
    for (const char* name : {"1.rom", "2.rom", "3.rom"}) write(root_ / "roms" / name, plainRom());
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string path(const std::string& relative) const { return (root_ / relative).string(); }

  static ProcessResult limited(std::vector<std::string> limits, const std::vector<std::string>& arguments) {
    limits.push_back("--");
    limits.push_back(FDPT_BINARY);
    limits.insert(limits.end(), arguments.begin(), arguments.end());
    return test::runProgram(prlimit, limits, "");
  }

  static constexpr const char* prlimit = "/usr/bin/prlimit";
  fs::path root_;
};

TEST_F(OutOfResources, WithNoThreadAFolderIsListedInOne) {
  const ProcessResult free = test::runProgram(FDPT_BINARY, {"--json", path("roms")}, "");
  ASSERT_EQ(free.exitStatus, 0) << free.err;
  const ProcessResult alone = limited(noThreads, {"--json", path("roms")});
  EXPECT_EQ(alone.exitStatus, 0);
  EXPECT_EQ(alone.err, "");
  EXPECT_TRUE(alone.out == free.out) << "the lines differ from those of a run with threads";
}

// Folders are held open for their files to be opened from, but never so many that a run with
// few descriptors allowed lists less than one with many: hundreds of folders, one file each.
TEST_F(OutOfResources, FoldersHeldOpenLeaveDescriptorsForTheFiles) {
  for (int folder = 0; folder < 300; ++folder)
    write(root_ / "many" / std::to_string(1000 + folder) / "a.rom", test::codeLikeBytes(2048, 4));
  const ProcessResult free = test::runProgram(FDPT_BINARY, {"--json", path("many")}, "");
  ASSERT_EQ(free.exitStatus, 0) << free.err;
  const ProcessResult few = limited({"--nofile=64"}, {"--json", path("many")});
  EXPECT_EQ(few.exitStatus, 0);
  EXPECT_EQ(few.err, "");
  EXPECT_TRUE(few.out == free.out) << "the lines differ from those of a run with more descriptors";
}

// Unwound to one line and status 1, never an abort, whether the memory runs out before the
// dialogue, in the listing of one ROM or in one file of a folder.
TEST_F(OutOfResources, MemoryRunningOutIsOneLineNamingTheFile) {
  const std::string line = "fdpt: " + path("mixed/a-bomb.bin") + ": out of memory while reading it\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--list", "--json", "--rom", path("mixed/a-bomb.bin")},
        {"--list", "--rom", path("mixed/a-bomb.bin")},
        {"--stream", "--rom", path("mixed/a-bomb.bin")}}) {
    const ProcessResult result = limited(noMemory, arguments);
    EXPECT_EQ(result.exitStatus, 1) << arguments.front();
    EXPECT_EQ(result.err, line);
    EXPECT_EQ(result.out, "");
  }
  const ProcessResult folder = limited(noMemoryNorThreads, {"--json", path("mixed")});
  EXPECT_EQ(folder.exitStatus, 1);
  EXPECT_EQ(folder.err, line);
  const std::string first = folder.out.substr(0, folder.out.find('\n') + 1);
  EXPECT_EQ(first, "{\"file\": \"" + path("mixed/a-bomb.bin") +
                       "\", \"error\": \"out of memory while reading it\"}\n");
  EXPECT_NE(folder.out.find("{\"file\": \"" + path("mixed/b-plain.rom") + "\", \"source\""),
            std::string::npos);
}

}  // namespace
}  // namespace fdpt
