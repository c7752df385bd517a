// The record of a site: read back as written, whatever its fields hold and wherever its
// blocks of reading cut it, and inputs named by absolute, normalised paths.
#include "site/record.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/places.hpp"
#include "io/paths.hpp"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

TEST(Record, IsReadBackAsWritten) {
  std::string folder = (fs::temp_directory_path() / "tamsel-record-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  Record record{"tamsel 1\nwith\ttabs \\ and lines", {}};
  record.entries.add("a.html",
                     {"/n/a.org",
                      5,
                      {1, 2, 3, 4, 5},
                      {},
                      {6, 7, 8, 9, 10},
                      "A\ttitle\n",
                      NoteFacts(NoteDraft{3,
                                          1,
                                          {"x.org", "file:y\t.org::*h", std::string(300, 'l')},
                                          {{"Words #t", {"t", "T"}}, {"B\\c", {"u"}}, {"none", {}}},
                                          {},
                                          {}}),
                      0xffffffffffffffffULL});
  record.entries.add("sub/b c.html", {"/n/sub/b\\c.org",
                                      -1,
                                      {11, 12, 13, -14, 15},
                                      {16, 17, 18, 19, 20},
                                      {21, 22, 23, 24, 25},
                                      "",
                                      {},
                                      0});
  // A page of the site's own: no input, and a digest of what it holds.
  record.entries.add("tags/t.html", {"", 0, {}, {}, {1, 2, 3, 4, 5}, "t", {}, 42});
  record.entries.seal();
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
    record.entries.add(name + ".html", {"/notes/" + name + ".org",
                                        i,
                                        {1, 2, 3, 4, 5},
                                        {},
                                        {6, 7, 8, 9, 10},
                                        std::string(i % 40, 't'),
                                        {},
                                        1});
  }
  record.entries.seal();  // added out of their order: "n10" comes before "n2"
  const std::string text = record_text(record);
  ASSERT_GT(text.size(), std::size_t{3} << 20);  // parts of a quarter of a megabyte on each thread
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

// An entry packed is what was added, whatever its numbers; of two for one output, the one
// added last is kept; an entry of another book is listed as it is.
TEST(RecordBook, KeepsWhatWasAddedInTheOrderOfItsOutputs) {
  const RecordEntry edge{std::string(70000, 'p'),  // packed in a block of its own
                         std::numeric_limits<std::int64_t>::min(),
                         {~0ULL, ~0ULL, ~0ULL, std::numeric_limits<std::int64_t>::max(),
                          std::numeric_limits<std::int64_t>::min()},
                         {0, 1, 127, -1, 128},
                         {1, 2, 3, -64, 63},
                         "T",
                         NoteFacts(NoteDraft{1, 2, {"a.org"}, {{"h #x", {"x"}}}, {}, {}}),
                         ~0ULL};
  RecordBook other;
  other.add("c.html", edge);
  other.seal();
  RecordBook book;
  book.add("b.html", {"/b.org", 1, {}, {}, {}, "first", {}, 1});
  book.add(other.find("c.html"));
  book.add("a.html", {"/a.org", 2, {}, {}, {}, "A", {}, 2});
  book.add("b.html", {"/b.org", 3, {}, {}, {}, "second", {}, 3});
  EXPECT_TRUE(book.seal());
  ASSERT_EQ(book.size(), 3u);
  std::vector<std::string_view> outputs;
  for (const RecordedEntry entry : book) outputs.push_back(entry.output());
  EXPECT_EQ(outputs, (std::vector<std::string_view>{"a.html", "b.html", "c.html"}));
  EXPECT_EQ(book.find("b.html").title(), "second");
  EXPECT_EQ(book.find("b.html").read_ns(), 3);
  EXPECT_FALSE(book.find("d.html"));
  EXPECT_FALSE(book.find("b"));
  const RecordedEntry c = book.find("c.html");
  const RecordEntry back = c.unpacked();
  EXPECT_EQ(back.input, edge.input);
  EXPECT_EQ(c.read_ns(), edge.read_ns);
  EXPECT_EQ(c.input_stamp(), edge.input_stamp);
  EXPECT_EQ(c.link_stamp(), edge.link_stamp);
  EXPECT_EQ(c.output_stamp(), edge.output_stamp);
  EXPECT_EQ(c.digest(), edge.digest);
  EXPECT_EQ(back.facts, edge.facts);
  EXPECT_EQ(c.facts().items(), 1u);
  EXPECT_EQ(c.facts().dropped(), 2u);
  EXPECT_FALSE(book.seal());
}

// An entry whose head a block of its own holds already is listed there, with its numbers
// packed after it, where the head says what the entry says and the numbers fit; otherwise
// not, and the block is left as it was.
TEST(RecordBook, ListsAnEntryInItsOwnBlockWhereItsHeadIsThere) {
  const RecordEntry entry{"/n/a.org",
                          1797723042380073589,
                          {65024, 5327453, 74, 1797719394231379747, 1797719404235963548},
                          {},
                          {65024, 9160580, 1938, 1797723050280073828, 1797723058404074073},
                          "A",
                          NoteFacts(NoteDraft{1, 0, {"b.org"}, {{"A #t", {"t"}}}, {}, {}}),
                          0x9E3779B97F4A7C15ULL};
  std::string head;
  append_entry_head(head, "a.html", entry.input, entry.title, entry.facts.view());
  std::vector<char> block(head.size() + numbers_room);
  std::copy(head.begin(), head.end(), block.begin());
  RecordBook book;
  RecordEntry other_title = entry;
  other_title.title = "B";
  RecordEntry far_stamps = entry;
  far_stamps.link_stamp = {~0ULL, ~0ULL, ~0ULL, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max()};
  far_stamps.output_stamp = far_stamps.link_stamp;
  // The room holds the most a note that is no link may need, of 32-bit inodes on a device
  // numbered under 2^20, under a megabyte (its page under four), with stamps of this
  // century, its page written within a minute of its run's start.
  {
    constexpr std::int64_t second_ns = 1'000'000'000;
    constexpr std::int64_t century_ns = 4102444800LL * second_ns;  // 2100
    RecordEntry most = entry;
    most.read_ns = century_ns - 61 * second_ns;
    most.input_stamp = {(1ULL << 20) - 1, 0xffffffffULL, (1ULL << 20) - 1, 0, century_ns - 1};
    most.output_stamp = {0, 0xffffffffULL, (1ULL << 22) - 1, most.read_ns + 60 * second_ns,
                         most.read_ns + 61 * second_ns - 1};
    most.digest = ~0ULL;
    std::vector<char> room = block;
    EXPECT_TRUE(RecordBook().add_in_place(room.data(), "a.html", most));
  }
  const std::vector<char> before = block;
  EXPECT_FALSE(book.add_in_place(block.data(), "b.html", entry));
  EXPECT_FALSE(book.add_in_place(block.data(), "a.html", other_title));
  EXPECT_FALSE(book.add_in_place(block.data(), "a.html", far_stamps));
  EXPECT_EQ(block, before);
  ASSERT_TRUE(book.add_in_place(block.data(), "a.html", entry));
  book.seal();
  RecordBook packed;
  packed.add("a.html", entry);
  packed.seal();
  EXPECT_EQ(book, packed);
  EXPECT_EQ(book.find("a.html").bytes().data(), block.data());
}

TEST(Record, WithAFieldOfNoKindIsNotUsed) {
  std::string folder = (fs::temp_directory_path() / "tamsel-record-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  Record record{"s", {}};
  record.entries.add("a.html", {"/n/a.org", 5, {1, 2, 3, 4, 5}, {}, {6, 7, 8, 9, 10}, "A", {}, 1});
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

// An entry's input is held in parts (its folder apart, its name by what it shares with its
// output's): whatever its shape, it is the path it was, equal to it and found by it.
TEST(RecordBook, HoldsEveryInputAsItWas) {
  const struct {
    std::string output, input;
  } cases[] = {
      {"a.html", "/n/a.org"},      {"sub/b.html", "/n/sub/b.org"},
      {"x.html", "/x.org"},        {"a.html", "/n/other.org"},
      {"a.html", "/n/a.html.org"}, {"a.html", "/n/a"},
      {"a.html", "relative"},      {"a.html", "rel/a.org"},
      {"a.html", "/n/"},           {"a.html", "/n//a.org"},
      {"tags/t.html", ""},         {"é.html", "/n/é\t.org"},
  };
  RecordBook book;
  for (const auto& c : cases) {
    book.add(c.output, {c.input, 1, {}, {}, {}, "t", {}, 2});
    book.seal();
    const InputPath input = book.find(c.output).input();
    EXPECT_EQ(input.str(), c.input) << c.input;
    EXPECT_TRUE(input == c.input) << c.input;
    EXPECT_FALSE(input == c.input + "x") << c.input;
    EXPECT_EQ(input.empty(), c.input.empty()) << c.input;
    EXPECT_EQ(hash_key(input), hash_key(std::string_view(c.input))) << c.input;
    if (!c.input.empty()) {
      EXPECT_EQ(input.folder(), folder_of(c.input)) << c.input;
    }
  }
  // However it is cut into parts.
  const InputPath whole("/n/abc.org");
  for (const InputPath& parts : {InputPath("/n", "abc", ".org"), InputPath("/n", "", "abc.org"),
                                 InputPath("/n", "abc.org", "")}) {
    EXPECT_TRUE(parts == whole);
    EXPECT_TRUE(whole == parts);
    EXPECT_EQ(hash_key(parts), hash_key(whole));
  }
  EXPECT_FALSE(InputPath("/n", "abc", ".orh") == whole);
  EXPECT_FALSE(InputPath("/n", "ab", ".org") == whole);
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
