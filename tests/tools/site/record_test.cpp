// The record of a site: read back as written, whatever its fields hold and wherever its
// blocks of reading cut it, and inputs named by absolute, normalised paths.
#include "site/record.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

TEST(Record, IsReadBackAsWritten) {
  std::string folder = (fs::temp_directory_path() / "tamsel-record-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  Record record{"tamsel 1\nwith\ttabs \\ and lines", {}};
  record.entries["a.html"] = {"/n/a.org",
                              5,
                              {1, 2, 3, 4, 5},
                              {},
                              {6, 7, 8, 9, 10},
                              "A\ttitle\n",
                              std::make_shared<const NoteFacts>(NoteFacts(NoteDraft{
                                  3,
                                  1,
                                  {"x.org", "file:y\t.org::*h", std::string(300, 'l')},
                                  {{"Words #t", {"t", "T"}}, {"B\\c", {"u"}}, {"none", {}}}})),
                              0xffffffffffffffffULL};
  record.entries["sub/b c.html"] = {
      "/n/sub/b\\c.org",    -1, {11, 12, 13, -14, 15},   {16, 17, 18, 19, 20},
      {21, 22, 23, 24, 25}, "", RecordEntry::no_facts(), 0};
  // A page of the site's own: no input, and a digest of what it holds.
  record.entries["tags/t.html"] = {"", 0, {}, {}, {1, 2, 3, 4, 5}, "t", RecordEntry::no_facts(),
                                   42};
  std::ofstream(folder + "/" + std::string(record_name)) << record_text(record);
  for (const std::size_t block : {1u, 2u, 7u, 64u, 1u << 23}) {
    const auto read = read_record(folder, 1, block);
    ASSERT_TRUE(read) << block;
    EXPECT_EQ(read->settings, record.settings) << block;
    EXPECT_EQ(read->entries, record.entries) << block;
  }
  fs::remove_all(folder);
}

TEST(Record, OfManyEntriesIsReadBackAsWrittenInBlocksOnThreads) {
  std::string folder = (fs::temp_directory_path() / "tamsel-record-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  Record record{"s", {}};
  for (int i = 0; i < 40000; ++i) {
    const std::string name = "n" + std::to_string(i);
    record.entries[name + ".html"] = {"/notes/" + name + ".org", i,
                                      {1, 2, 3, 4, 5},           {},
                                      {6, 7, 8, 9, 10},          std::string(i % 40, 't'),
                                      RecordEntry::no_facts(),   1};
  }
  const std::string text = record_text(record);
  ASSERT_GT(text.size(), std::size_t{3} << 20);  // parts of a megabyte on each thread
  std::ofstream(folder + "/" + std::string(record_name)) << text;
  for (const std::size_t block : {4093u, 1u << 20, 1u << 23}) {
    const auto read = read_record(folder, 4, block);
    ASSERT_TRUE(read) << block;
    EXPECT_EQ(read->entries, record.entries) << block;
  }
  // Cut short anywhere, even where a block ends at the cut.
  std::ofstream(folder + "/" + std::string(record_name)) << text.substr(0, text.size() - 2);
  for (const std::size_t block : {std::size_t{4093}, text.size() - 2, std::size_t{1} << 23}) {
    EXPECT_THROW(read_record(folder, 4, block), std::runtime_error) << block;
  }
  fs::remove_all(folder);
}

TEST(Record, WithAFieldOfNoKindIsNotUsed) {
  std::string folder = (fs::temp_directory_path() / "tamsel-record-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  Record record{"s", {}};
  record.entries["a.html"] = {"/n/a.org",       5,   {1, 2, 3, 4, 5},         {},
                              {6, 7, 8, 9, 10}, "A", RecordEntry::no_facts(), 1};
  std::string text = record_text(record);
  const std::string good = text;
  for (const std::string tail : {"\tXwhat", "\t", "\t#tag-before-any-heading"}) {
    text = good;
    text.insert(text.size() - 1, tail);
    std::ofstream(folder + "/" + std::string(record_name)) << text;
    EXPECT_THROW(read_record(folder), std::runtime_error) << tail;
  }
  fs::remove_all(folder);
}

TEST(AbsolutePath, IsNormalisedLexically) {
  const struct {
    std::string path, absolute;
  } cases[] = {
      {"/a/b.org", "/a/b.org"},  {"/a/./b.org", "/a/b.org"},
      {"/a//b.org", "/a/b.org"}, {"/a/../b.org", "/b.org"},
      {"/a/b/", "/a/b"},         {"/", "/"},
      {"/a/b/..", "/a"},         {"/../a", "/a"},
  };
  for (const auto& [path, absolute] : cases) EXPECT_EQ(absolute_path(path), absolute) << path;
  std::string cwd(PATH_MAX, '\0');
  ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
  cwd.resize(cwd.find('\0'));
  EXPECT_EQ(absolute_path("x/./y.org"), (fs::path(cwd) / "x/y.org").lexically_normal().string());
}

}  // namespace
}  // namespace tamsel::cli
