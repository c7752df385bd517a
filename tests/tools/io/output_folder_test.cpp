// The folders below an output folder: made where missing, reached from the deepest one
// already open, and never through a link, wherever on the way it lies.
#include "io/output_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

class OutputFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "tamsel-folder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
    fs::create_directories(root_ + "/outside");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The message of what opening `relative` below site/ throws, or "" if it opens.
  std::string refusal(OutputFolder& site, std::string_view relative) {
    try {
      site.open(relative, true);
      return "";
    } catch (const FileError& e) {
      return e.what();
    }
  }

  std::string root_;
};

TEST(FolderPart, IsWhatLiesBeforeTheLastSlash) {
  EXPECT_EQ(folder_part("a.html"), "");
  EXPECT_EQ(folder_part("a/b.html"), "a");
  EXPECT_EQ(folder_part("a/b/c.html"), "a/b");
}

TEST_F(OutputFolderTest, MakesTheFoldersOnTheWayAndFindsThemAgain) {
  OutputFolder site(root_ + "/site/new");
  EXPECT_EQ(site.open("a/b", false), std::nullopt);
  const auto made = site.open("a/b/c", true);
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(root_ + "/site/new/a/b/c"));
  // From the folders already open, and from the disk once they are forgotten.
  EXPECT_TRUE(site.open("a/b/d", true));
  site.forget("a");
  struct stat info{};
  ASSERT_EQ(::fstat((*site.open("a/b/c", false))->get(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(OutputFolderTest, RefusesALinkOrAFileAnywhereOnTheWay) {
  fs::create_directories(root_ + "/site/real/deeper");
  fs::create_directory_symlink(root_ + "/outside", root_ + "/site/link");
  fs::create_directory_symlink(root_ + "/outside", root_ + "/site/real/link");
  {
    std::ofstream(root_ + "/site/file");
  }
  OutputFolder site(root_ + "/site");
  const std::string at = root_ + "/site/";
  EXPECT_EQ(refusal(site, "link"), at + "link: is a symbolic link; nothing is written through it");
  EXPECT_EQ(refusal(site, "link/sub"),
            at + "link: is a symbolic link; nothing is written through it");
  // Below a folder already open, too.
  ASSERT_EQ(refusal(site, "real/deeper"), "");
  EXPECT_EQ(refusal(site, "real/link/sub"),
            at + "real/link: is a symbolic link; nothing is written through it");
  EXPECT_EQ(refusal(site, "file/sub"), at + "file: is not a folder");
  EXPECT_TRUE(fs::is_empty(root_ + "/outside"));
}

TEST_F(OutputFolderTest, TheFolderItselfMayBeALinkAsTheUserNamesIt) {
  fs::create_directory_symlink(root_ + "/outside", root_ + "/named");
  OutputFolder site(root_ + "/named");
  ASSERT_TRUE(site.open("sub", true));
  EXPECT_TRUE(fs::is_directory(root_ + "/outside/sub"));
}

}  // namespace
}  // namespace tamsel::cli
