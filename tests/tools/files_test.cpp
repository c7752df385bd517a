// Writing outputs through temporary files: names of any length, nothing left behind when a
// replacement is given up, output passed on through a block of a fixed size, and text spooled
// to a file when it grows long.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files.hpp"
#include "spool.hpp"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

// Exercises file replacement, block-wise output and spooling against real files. Each `Folder`
// test works in a new temporary directory, removed afterwards, and judges the outcome by listing
// its names and reading files back. A `Replacement` is written through its descriptor, closed and
// then committed; one destroyed before the commit must leave the old file as it was. `FileSink`
// sits on such a descriptor, while `Spool` is checked through what it prints to stderr.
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
    // Directory iteration has no set order, so the names are sorted before tests compare them.
    std::sort(found.begin(), found.end());
    return found;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
};

void write_all(int fd, std::string_view bytes) {
  // A short write counts as a failure too. The fatal assertion leaves only this helper, not the
  // test that called it.
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST_F(Folder, AReplacementOfANameOfAnyLengthIsPutInPlace) {
  // The temporary name adds 8 bytes: a leading one, a dot and six more. A name of 247 bytes still
  // fits the usual limit of 255, while 248 has to be shortened.
  for (const std::size_t length : {1u, 200u, 247u, 248u, 255u}) {
    const std::string name(length, 'n');
    Replacement replacement((folder_ / name).string());
    write_all(replacement.fd(), "new");
    replacement.close();
    replacement.flush(false);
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
  EXPECT_EQ(temp.substr(temp.size() - 7, 1), ".");
  const std::string kept = temp.substr(1, temp.size() - 8);
  EXPECT_EQ(name.substr(0, kept.size()), kept);
  // The kept part is the one-byte "x" and then two-byte characters, so whole characters give an
  // odd length, such as 1 + 2 * 123 = 247.
  EXPECT_EQ(kept.size() % 2, 1u) << "a character was cut in two";
}

TEST_F(Folder, AReplacementGivenUpLeavesTheOldFileAndNoTemporary) {
  std::ofstream(folder_ / "out.html") << "old";
  {
    Replacement replacement((folder_ / "out.html").string());
    write_all(replacement.fd(), "half");
    // The old file and the temporary one, before the scope ends without a commit.
    EXPECT_EQ(names().size(), 2u);
  }
  EXPECT_EQ(names(), std::vector<std::string>{"out.html"});
  EXPECT_EQ(read(folder_ / "out.html"), "old");
}

TEST_F(Folder, ASinkPassesOnAllItHoldsThroughItsBlock) {
  const fs::path path = folder_ / "out";
  Replacement replacement(path.string());
  FileSink sink(replacement.fd(), path.string(), 8);
  std::string expected;
  std::size_t held = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string piece = std::to_string(i) + ",";
    if (sink.capacity() - held < piece.size()) {
      // The caller keeps the fill count, and `drain` returns the new one. With a capacity of 8,
      // four pieces such as "0," fill the block and the fifth makes it drain.
      held = sink.drain(held);
      if (sink.capacity() < piece.size()) sink.grow(held, piece.size());
    }
    std::copy(piece.begin(), piece.end(), sink.data() + held);
    held += piece.size();
    expected += piece;
  }
  // Hands over the bytes still held along with the last text, so it has to come before the close.
  sink.write(held, "end");
  replacement.close();
  replacement.commit();
  EXPECT_EQ(read(path), expected + "end");
}

TEST(Spool, WritesWhatItSpilledAndWhatItHoldsInOrder) {
  Spool spool;
  EXPECT_TRUE(spool.empty());
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    // A different letter for each part makes a swap between spilled and held text visible.
    const std::string part(700'000, static_cast<char>('a' + i));
    spool.text() += part;
    expected += part;
    spool.spill();
  }
  // Less than the 3,500,000 bytes added, so some of the text must have left memory.
  EXPECT_LT(spool.text().size(), expected.size());
  testing::internal::CaptureStderr();
  spool.write_to_stderr();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
}  // namespace tamsel::cli
