// The test and benchmark sources are listed by name in their CMakeLists.txt, not globbed, so a
// file left out of its list would never build or run; this test names every such file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SourceList {
  const char* folder;  // below the source root, where the list's CMakeLists.txt is
  const char* ending;  // of the file names the list must hold
};

// The files of `folder` ending in `ending`, by their path from the folder, that its
// CMakeLists.txt does not name.
std::vector<std::string> unlisted(const fs::path& root, const SourceList& list) {
  const fs::path folder = root / list.folder;
  std::ifstream in(folder / "CMakeLists.txt");
  const std::string cmake{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> missing;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    if (!name.ends_with(list.ending)) continue;
    bool named = false;
    for (auto at = cmake.find(name); at != std::string::npos && !named; at = cmake.find(name, at + 1))
      named = at == 0 || cmake[at - 1] == ' ' || cmake[at - 1] == '\n';
    if (!named) missing.push_back(name);
  }
  std::sort(missing.begin(), missing.end());
  return missing;
}

class SourceLists : public testing::TestWithParam<SourceList> {};

TEST_P(SourceLists, NameEveryFile) {
  for (const std::string& name : unlisted(FDPT_SOURCE_DIR, GetParam()))
    ADD_FAILURE() << name << " is not in " << GetParam().folder << "/CMakeLists.txt";
}

INSTANTIATE_TEST_SUITE_P(Lists, SourceLists,
                         testing::Values(SourceList{"tests", "_test.cpp"}, SourceList{"bench", "_bench.cpp"}),
                         [](const testing::TestParamInfo<SourceList>& list) {
                           return std::string(list.param.folder);
                         });

TEST(SourceLists, FindAFileLeftOut) {
  const fs::path root = fs::temp_directory_path() / ("source_lists_" + std::to_string(::getpid()));
  fs::create_directories(root / "tests" / "bios");
  std::ofstream(root / "tests" / "CMakeLists.txt") << "fdpt_tests(SOURCES\n  bios/memory_test.cpp)\n";
  for (const char* name :
       {"memory_test.cpp", "bios/memory_test.cpp", "bios/rom_test.cpp", "bios/old_memory_test.cpp"})
    std::ofstream(root / "tests" / name);
  const auto missing = unlisted(root, {"tests", "_test.cpp"});
  fs::remove_all(root);
  EXPECT_EQ(missing,
            (std::vector<std::string>{"bios/old_memory_test.cpp", "bios/rom_test.cpp", "memory_test.cpp"}));
}

}  // namespace
