// Writing outputs through temporary files: names of any length, nothing left behind when a
// replacement is given up, output passed on through a block of a fixed size, and text spooled
// to a file when it grows long.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "io/files.hpp"
#include "io/leftovers.hpp"
#include "io/output_folder.hpp"
#include "io/outputs.hpp"
#include "io/spool.hpp"
#include "io/temporaries.hpp"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

class Folder : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "tamsel-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
};

TEST_F(Folder, AReplacementOfANameOfAnyLengthIsPutInPlace) {
  for (const std::size_t length : {1u, 200u, 247u, 248u, 255u}) {
    const std::string name(length, 'n');
    Replacement replacement((folder_ / name).string());
    replacement.write("new");
    replacement.close();
    replacement.flush();
    replacement.commit();
    EXPECT_EQ(read(folder_ / name), "new");
    EXPECT_EQ(names(), std::vector<std::string>{name});
    fs::remove(folder_ / name);
  }
}

TEST_F(Folder, AShortenedTemporaryNameEndsOnACharacter) {
  // 127 two-byte characters and one more byte: cut short, the name must not end half way
  // through a character.
  std::string name = "x";
  for (int i = 0; i < 127; ++i) name += "\xc3\xa9";
  Replacement replacement((folder_ / name).string());
  const std::string temp = names().front();
  EXPECT_LE(temp.size(), 255u);
  EXPECT_TRUE(is_temporary_name(temp)) << temp;
  const std::size_t prefix = temporaries::name_prefix.size();
  const std::string kept = temp.substr(prefix, temp.size() - prefix - 7);
  EXPECT_EQ(name.substr(0, kept.size()), kept);
  EXPECT_EQ(kept.size() % 2, 1u) << "a character was cut in two";
}

TEST_F(Folder, AReplacementGivenUpLeavesTheOldFileAndNoTemporary) {
  std::ofstream(folder_ / "out.html") << "old";
  {
    Replacement replacement((folder_ / "out.html").string());
    replacement.write("half");
    EXPECT_EQ(names().size(), 2u);
  }
  EXPECT_EQ(names(), std::vector<std::string>{"out.html"});
  EXPECT_EQ(read(folder_ / "out.html"), "old");
}

// A buffer that passes its output on to a file holds no more than its block, and the stream
// drains it at the end: the file gets every byte, nothing flushed by hand.
TEST_F(Folder, AStreamThroughABlockPassesAllItWritesOnToTheFile) {
  const fs::path path = folder_ / "out";
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += "* item " + std::to_string(i) + " [[t" + std::to_string(i) + "]]\n";
  Replacement replacement(path.string());
  HeapBuffer block(8, &replacement);
  OutlineStream stream(block);
  stream.add(text);
  EXPECT_EQ(stream.finish(), 0u);
  replacement.close();
  replacement.commit();
  EXPECT_EQ(read(path), parse_file(text));
}

TEST(Spool, WritesWhatItSpilledAndWhatItHoldsInOrder) {
  Spool spool;
  EXPECT_TRUE(spool.empty());
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    const std::string part(700'000, static_cast<char>('a' + i));
    spool.text() += part;
    expected += part;
    spool.spill();
  }
  EXPECT_LT(spool.text().size(), expected.size());
  std::string read;
  spool.each_part([&](std::string_view part) { read += part; });
  EXPECT_EQ(read, expected);
}

// A file whose new content is the old is left as it is, the same file with its time; any
// other is replaced, whatever part of it differs and however the content is written.
TEST_F(Folder, AReplacementThatKeepsUnchangedFilesLeavesOnlyThoseAlone) {
  const fs::path path = folder_ / "out.html";
  const std::string old(40000, 'o');
  std::string longer = old + "+";
  std::string middle = old;
  middle[20000] = 'x';
  const std::string news[] = {old, old.substr(0, 39999), longer, middle, "", "x" + old.substr(1)};
  std::minstd_rand random(2);
  for (const std::string& next : news) {
    for (const bool empty_before : {false, true}) {
      const std::string before = empty_before ? "" : old;
      std::ofstream(path, std::ios::trunc) << before;
      struct stat was{};
      ASSERT_EQ(::stat(path.c_str(), &was), 0);
      OutputFolder site(folder_.string());
      Replacement replacement(*site.open("", false), "out.html", path.string(), {});
      for (std::size_t at = 0; at < next.size();) {
        const std::size_t n = std::min<std::size_t>(next.size() - at, 1 + random() % 30000);
        replacement.write(std::string_view(next).substr(at, n));
        at += n;
      }
      replacement.close();
      replacement.flush();
      replacement.commit();
      EXPECT_EQ(read(path), next);
      EXPECT_EQ(replacement.unchanged(), next == before);
      EXPECT_EQ(names(), std::vector<std::string>{"out.html"});
      struct stat now{};
      ASSERT_EQ(::stat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino == was.st_ino, next == before)
          << next.size() << " after " << before.size();
    }
  }
}

}  // namespace
}  // namespace tamsel::cli
