// Each folder is a layer that may include only the layers below it; CMake links them that way,
// and this test keeps the includes to the same edges, so a wrong include fails here, naming the
// file, instead of linking by accident through a shared include path. The tests, fuzz checks and
// benchmarks are held to what they link: the tests of a layer to that layer and what it uses.
// A folder of sources that the table does not know fails too, so that a new room is placed in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "layer_list.h"  // the product's layers and the layers each may include, as CMake links them

namespace {

namespace fs = std::filesystem;

using Folders = std::set<std::string>;

Folders withLayer(const std::string& layer, Folders more = {}) {
  more.insert(layer);
  const Folders& below = layerList().at(layer);
  more.insert(below.begin(), below.end());
  return more;
}

Folders everyLayer(Folders more = {}) {
  for (const auto& [layer, below] : layerList()) more.insert(layer);
  return more;
}

// Every folder of sources, by its path below the root, and the folders its files may include.
// "support" is tests/support, which the tests and fuzz checks reach through their include path.
const std::map<std::string, Folders>& places() {
  static const std::map<std::string, Folders> table = [] {
    std::map<std::string, Folders> all(layerList().begin(), layerList().end());
    for (const auto& [layer, below] : layerList()) all["tests/" + layer] = withLayer(layer, {"support"});
    all["tests/report"].insert("terminal");  // the stream renderer writes the dialogue's transcripts
    all["tests/firmware"].insert("bios");    // the unpacked images are checked by the table scan
    all["tests/support"] = everyLayer({"support"});
    all["tests/tools"] = withLayer("terminal");
    all["tests/layers"] = {};
    const Folders fuzzChecks = {"fuzz", "support", "tests",   "report",  "terminal",
                                "bios", "console", "runtime", "firmware"};
    all["tests/fuzz"] = fuzzChecks;
    all["fuzz"] = fuzzChecks;
    all["bench"] = everyLayer({"support"});  // the collection's images come from the tests' builders
    return all;
  }();
  return table;
}

// What an include may name first: a top folder of the table, or the tests' support.
const Folders& knownIncludeFolders() {
  static const Folders known = [] {
    Folders all{"support"};
    for (const auto& [place, allowed] : places()) all.insert(place.substr(0, place.find('/')));
    return all;
  }();
  return known;
}

bool isSource(const fs::path& path) {
  const auto extension = path.extension();
  return extension == ".h" || extension == ".cpp";
}

// The project folder named by each `#include "folder/..."` of a source file.
std::vector<std::string> includedFolders(const fs::path& file) {
  std::vector<std::string> folders;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view rest = line;
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (!rest.starts_with("#")) continue;
    rest.remove_prefix(1);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (!rest.starts_with("include")) continue;
    const auto open = rest.find('"');
    if (open == std::string_view::npos) continue;
    const auto name = rest.substr(open + 1);
    const auto slash = name.find('/');
    if (slash != std::string_view::npos && name.substr(0, slash).find('"') == std::string_view::npos)
      folders.emplace_back(name.substr(0, slash));
  }
  return folders;
}

// The place a file belongs to: the longest path of the table its folder lies in, or "" for none.
std::string placeOf(const fs::path& relative) {
  std::string best;
  const std::string folder = relative.parent_path().generic_string() + "/";
  for (const auto& [place, allowed] : places())
    if (folder.starts_with(place + "/") && place.size() > best.size()) best = place;
  return best;
}

bool isBuildTree(const fs::path& folder) { return fs::exists(folder / "CMakeCache.txt"); }

std::vector<std::string> crossedEdges(const fs::path& root) {
  std::vector<std::string> crossings;
  std::set<std::string> unknown;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    if (it->is_directory()) {
      if (path.filename().string().starts_with(".") || isBuildTree(path)) it.disable_recursion_pending();
      continue;
    }
    if (!isSource(path)) continue;
    const fs::path relative = fs::relative(path, root);
    const std::string place = placeOf(relative);
    if (place.empty()) {
      unknown.insert(relative.parent_path().generic_string());
      continue;
    }
    const Folders& allowed = places().at(place);
    for (const std::string& folder : includedFolders(path)) {
      if (!knownIncludeFolders().count(folder))
        crossings.push_back(relative.generic_string() + " includes " + folder +
                            "/, which is not a known folder");
      else if (folder != place && !allowed.count(folder))
        crossings.push_back(relative.generic_string() + " includes " + folder + "/");
    }
  }
  for (const std::string& folder : unknown) crossings.push_back(folder + "/ is not a known folder");
  std::sort(crossings.begin(), crossings.end());
  return crossings;
}

TEST(IncludeEdges, EveryFolderIncludesOnlyWhatItLinks) {
  const fs::path root = FDPT_SOURCE_DIR;
  for (const std::string& crossing : crossedEdges(root)) ADD_FAILURE() << crossing;
}

struct TreeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path, text
  std::vector<std::string> crossings;
};

class IncludeEdgesOfTree : public testing::TestWithParam<TreeCase> {};

TEST_P(IncludeEdgesOfTree, FindsWhatCrossesAndWhatIsUnknown) {
  const fs::path root =
      fs::temp_directory_path() / ("include_edges_" + std::to_string(::getpid()) + "_" + GetParam().name);
  for (const auto& [path, text] : GetParam().files) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  }
  const auto crossings = crossedEdges(root);
  fs::remove_all(root);
  EXPECT_EQ(crossings, GetParam().crossings);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, IncludeEdgesOfTree,
    testing::Values(
        TreeCase{"upward_in_a_layer",
                 {{"bios/memory.h", "#pragma once\n#include \"report/flow.h\"\n"},
                  {"report/flow.h", "#include \"bios/memory.h\"\n#include <vector>\n"}},
                 {"bios/memory.h includes report/"}},
        TreeCase{"unknown_layer",
                 {{"extra/thing.cpp", "#include \"bios/memory.h\"\n"}, {"bios/memory.h", "#pragma once\n"}},
                 {"extra/ is not a known folder"}},
        TreeCase{"unknown_folder_in_a_layer",
                 {{"bios/memory.cpp", "#include \"bios/memory.h\"\n#include \"extra/thing.h\"\n"}},
                 {"bios/memory.cpp includes extra/, which is not a known folder"}},
        TreeCase{"upward_in_the_tests",
                 {{"tests/bios/memory_test.cpp", "#include \"bios/memory.h\"\n#include \"report/flow.h\"\n"},
                  {"tests/report/flow_test.cpp", "#include \"bios/memory.h\"\n#include \"support/x.h\"\n"}},
                 {"tests/bios/memory_test.cpp includes report/"}},
        TreeCase{"unknown_tests_folder",
                 {{"tests/extra/thing_test.cpp", "#include \"bios/memory.h\"\n"}},
                 {"tests/extra/ is not a known folder"}},
        TreeCase{"upward_in_the_fuzz_checks",
                 {{"fuzz/run_check.cpp", "#include \"report/flow.h\"\n#include \"app/run.h\"\n"}},
                 {"fuzz/run_check.cpp includes app/"}},
        TreeCase{"unknown_folder_in_the_fuzz_checks",
                 {{"fuzz/run_check.cpp", "#include \"nowhere/flow.h\"\n#include \"support/x.h\"\n"}},
                 {"fuzz/run_check.cpp includes nowhere/, which is not a known folder"}},
        TreeCase{"upward_in_the_benchmarks",
                 {{"bench/run_bench.cpp", "#include \"app/run.h\"\n#include \"fuzz/fuzz_check.h\"\n"}},
                 {"bench/run_bench.cpp includes fuzz/"}},
        TreeCase{"unknown_folder_in_the_benchmarks",
                 {{"bench/run_bench.cpp", "#include \"nowhere/run.h\"\n#include \"bench_values.h\"\n"}},
                 {"bench/run_bench.cpp includes nowhere/, which is not a known folder"}}),
    [](const testing::TestParamInfo<TreeCase>& tree) { return std::string(tree.param.name); });

}  // namespace
