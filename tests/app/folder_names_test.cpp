// A folder's names as the walk reads them: in name order, the folders known from the list
// alone, every other kind asked of the open folder, and a name whose path is too long to be
// walked refused as the rest of the run refuses it.
#include "app/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fdpt {
namespace {

namespace fs = std::filesystem;

TEST(FolderNames, OnlyAFolderIsKnownFromTheListAlone) {
  // A file's size, a link's target and an unknown type take a status call; so does a pipe or
  // a device, whose status is what says it is skipped or cannot be reached.
  const struct {
    unsigned char type;
    bool folder;
  } cases[] = {{DT_DIR, true},   {DT_REG, false},  {DT_LNK, false}, {DT_UNKNOWN, false},
               {DT_FIFO, false}, {DT_SOCK, false}, {DT_CHR, false}, {DT_BLK, false}};
  for (const auto& kind : cases) EXPECT_EQ(listedAsFolder(kind.type), kind.folder) << int{kind.type};
}

TEST(FolderNames, APathInAFolderIsTheOneTheLibraryWouldJoin) {
  for (const std::string folder : {"", "a", "a/", "/", "..", "a/.", "a//"})
    EXPECT_EQ(pathInFolder(folder, "x.rom"), (fs::path(folder) / "x.rom").string()) << folder;
}

class OpenFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("fdpt-folder-names-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "b-folder");
    std::ofstream(root_ / "c.rom") << "1234";
    fs::create_symlink("c.rom", root_ / "a-link");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(OpenFolderTest, NamesInOrderWithTheirStatusAskedOfTheFolder) {
  OpenFolder folder(root_.string());
  ASSERT_FALSE(folder.error());
  std::vector<std::pair<std::string, bool>> names;
  for (const FolderName& name : folder.names()) names.emplace_back(name.name, name.folder);
  EXPECT_EQ(names, (std::vector<std::pair<std::string, bool>>{
                       {"a-link", false}, {"b-folder", true}, {"c.rom", false}}));
  struct stat status {};
  const std::string link = (root_ / "a-link").string();
  ASSERT_FALSE(folder.status(link, false, status));
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_FALSE(folder.status(link, true, status));
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_size, 4);
  EXPECT_EQ(folder.status((root_ / "gone").string(), false, status), std::errc::no_such_file_or_directory);
}

TEST_F(OpenFolderTest, AFolderThatCannotBeReadSaysWhy) {
  OpenFolder missing((root_ / "gone").string());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(missing.names().empty());
  OpenFolder file((root_ / "c.rom").string());
  EXPECT_EQ(file.error(), std::errc::not_a_directory);
}

// Held folders are descriptors the process keeps: a few at most, whatever the walk leaves
// waiting, one more as soon as one is let go.
TEST_F(OpenFolderTest, AtMostSixteenFoldersAreHeldAtOnce) {
  OpenFolder folder(root_.string());
  std::vector<std::shared_ptr<const HeldFolder>> held;
  for (int folders = 0; folders < 40; ++folders)
    if (auto one = folder.hold()) held.push_back(std::move(one));
  ASSERT_EQ(held.size(), 16u);
  EXPECT_EQ(::fcntl(held.back()->fd(), F_GETFD), FD_CLOEXEC);
  held.pop_back();
  EXPECT_NE(folder.hold(), nullptr);
}

// Asked of the open folder, a name deep down would be found where its path, everywhere else
// the run names the file, is too long: it is refused here too.
TEST_F(OpenFolderTest, ANameWhosePathIsTooLongIsRefusedAsElsewhere) {
  fs::path deep = root_;
  // A folder whose path is 10 bytes short of the limit.
  const std::size_t length = PATH_MAX - 10;
  while (deep.string().size() + 1 + 200 < length - 2) deep /= std::string(200, 'd');
  deep /= std::string(length - deep.string().size() - 1, 'e');
  fs::create_directories(deep);
  const std::string longName(20, 'n');
  ASSERT_GE(deep.string().size() + 1 + longName.size(), std::size_t{PATH_MAX});
  const int at = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  for (const std::string& name : {std::string("a"), longName}) {
    const int fd = ::openat(at, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << name;
    ::close(fd);
  }
  struct stat status {};
  {
    OpenFolder folder(deep.string());
    ASSERT_FALSE(folder.error());
    EXPECT_FALSE(folder.status(deep.string() + "/a", false, status));
    EXPECT_EQ(folder.status(deep.string() + "/" + longName, false, status), std::errc::filename_too_long);
  }
  // Gone before the folders, which the library removes by their paths.
  ::unlinkat(at, longName.c_str(), 0);
  ::close(at);
}

}  // namespace
}  // namespace fdpt
