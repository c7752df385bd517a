// The temporary files a run that did not end leaves in DIR: known by their names alone, and
// removed by the next run that holds the lock, in DIR's own folders only.
#include "io/leftovers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/files.hpp"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryName, IsTamselsAlone) {
  for (const std::string name : {".tamsel-tmp.a.html.Ab3dE9", ".tamsel-tmp..tamsel-record.x0x0x0",
                                 ".tamsel-tmp..Zz0000", ".tamsel-tmp.caf\xC3\xA9.html.000000"}) {
    EXPECT_TRUE(is_temporary_name(name)) << name;
  }
  for (const std::string name :
       {"a.html", ".a.html.Ab3dE9", ".tamsel-record", ".tamsel-writing", ".tamsel-tmp.a.html",
        ".tamsel-tmp.a.html.Ab3d-9", ".tamsel-tmp.a.htmlXAb3dE9", "tamsel-tmp.a.html.Ab3dE9", ""}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
}

class Site : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "tamsel-leftovers-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
    site_ = root_ / "site";
    fs::create_directories(site_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void make(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  // The files below `folder`, as paths relative to it.
  static std::vector<std::string> files(const fs::path& folder) {
    std::vector<std::string> found;
    for (auto at = fs::recursive_directory_iterator(folder); at != fs::end(at); ++at) {
      if (!at->is_directory() || at->is_symlink()) {
        found.push_back(at->path().lexically_relative(folder).string());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  int open_site() const { return ::open(site_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

  fs::path root_;
  fs::path site_;
};

// Removed: in DIR and its folders. Kept: the user's files, whatever their names; what lies
// through a link (outside DIR), in a hidden folder, or in a folder that is a site of its own.
TEST_F(Site, TemporaryFilesAreRemovedInItsOwnFoldersAlone) {
  for (const char* name : {".tamsel-tmp.a.html.Ab3dE9", "sub/.tamsel-tmp.b.html.000000",
                           "sub/deep/.tamsel-tmp.c.html.zzzzzz"}) {
    make(site_ / name);
  }
  const std::vector<std::string> kept = {
      ".a.html.Ab3dE9",
      ".git/.tamsel-tmp.x.html.Ab3dE9",
      "a.html",
      "other/.tamsel-record",
      "other/.tamsel-tmp.x.html.Ab3dE9",
      "running/.tamsel-tmp.x.html.Ab3dE9",
      "running/.tamsel-writing",
      "sub/.tamsel-tmp.b.html",
  };
  for (const std::string& name : kept) make(site_ / name);
  make(root_ / "outside" / ".tamsel-tmp.x.html.Ab3dE9");
  fs::create_directory_symlink(root_ / "outside", site_ / "link");
  const Fd folder(open_site());
  EXPECT_EQ(remove_temporaries_below(folder.get()), 3u);
  std::vector<std::string> left = kept;
  left.push_back("link");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(files(site_), left);
  EXPECT_TRUE(fs::exists(root_ / "outside" / ".tamsel-tmp.x.html.Ab3dE9"));
}

// A mark found by a run that holds the lock means one did not end; one that does not hold
// it (a filesystem without locks) removes nothing, as another may be writing.
TEST_F(Site, AMarkLeftBehindHasTheTemporaryFilesRemovedUnderTheLockAlone) {
  make(site_ / ".tamsel-tmp.a.html.Ab3dE9");
  const Fd folder(open_site());
  {
    WritingMark mark(folder.get(), site_.string(), true);
    EXPECT_EQ(files(site_),
              (std::vector<std::string>{".tamsel-tmp.a.html.Ab3dE9", ".tamsel-writing"}))
        << "no mark was there: nothing to remove";
    EXPECT_GT(mark.made_ns(), 0);
    mark.before_temporaries();
  }
  EXPECT_EQ(files(site_), std::vector<std::string>{".tamsel-tmp.a.html.Ab3dE9"}) << "the mark goes";
  make(site_ / ".tamsel-writing");
  {
    WritingMark mark(folder.get(), site_.string(), false);
    EXPECT_TRUE(fs::exists(site_ / ".tamsel-tmp.a.html.Ab3dE9"));
  }
  make(site_ / ".tamsel-writing");
  {
    WritingMark mark(folder.get(), site_.string(), true);
    EXPECT_EQ(files(site_), std::vector<std::string>{".tamsel-writing"});
    mark.remove();
    EXPECT_EQ(files(site_), std::vector<std::string>{});
    mark.make();
    EXPECT_EQ(files(site_), std::vector<std::string>{".tamsel-writing"});
  }
}

}  // namespace
}  // namespace tamsel::cli
