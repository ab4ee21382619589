// Each folder is a layer that may include only the layers below it; CMake links them that way,
// and this test keeps the includes to the same edges, so a wrong include fails here, naming the
// file, instead of linking by accident through a shared include path.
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

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::set<std::string>>& allowedEdges() {
  static const std::map<std::string, std::set<std::string>> edges{
      {"runtime", {}},
      {"firmware", {}},
      {"bios", {"firmware"}},
      {"console", {"runtime"}},
      {"report", {"console", "runtime", "bios"}},
      {"listing", {"bios"}},
      {"terminal", {"console", "runtime"}},
      {"app", {"runtime", "console", "bios", "report", "listing", "terminal"}},
  };
  return edges;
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

std::vector<std::string> crossedEdges(const fs::path& root) {
  std::vector<std::string> crossings;
  for (const auto& [layer, below] : allowedEdges()) {
    if (!fs::exists(root / layer)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
      const auto extension = entry.path().extension();
      if (extension != ".h" && extension != ".cpp") continue;
      for (const std::string& folder : includedFolders(entry.path()))
        if (folder != layer && !below.count(folder))
          crossings.push_back(fs::relative(entry.path(), root).string() + " includes " + folder + "/");
    }
  }
  return crossings;
}

TEST(IncludeEdges, EveryLayerIncludesOnlyTheLayersBelowIt) {
  const fs::path root = FDPT_SOURCE_DIR;
  for (const std::string& crossing : crossedEdges(root)) ADD_FAILURE() << crossing;
}

TEST(IncludeEdges, AnUpwardIncludeIsFound) {
  const fs::path root = fs::temp_directory_path() / ("include_edges_" + std::to_string(::getpid()));
  fs::create_directories(root / "bios");
  fs::create_directories(root / "report");
  std::ofstream(root / "bios" / "memory.h") << "#pragma once\n#include \"report/flow.h\"\n";
  std::ofstream(root / "report" / "flow.h") << "#include \"bios/memory.h\"\n#include <vector>\n";
  const auto crossings = crossedEdges(root);
  fs::remove_all(root);
  EXPECT_EQ(crossings, std::vector<std::string>{"bios/memory.h includes report/"});
}

}  // namespace
