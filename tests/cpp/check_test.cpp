// What --check is made of: the failure of a parse found without its tree, the findings on a
// text read in pieces held to those made line by line from each line's tree, the reading in
// runs of whole lines, and the counting it relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "check.hpp"
#include "generated.hpp"
#include "line_reader.hpp"
#include "pieces.hpp"
#include "reference.hpp"
#include "text.hpp"

namespace tamsel {
namespace {

TEST(Failure, IsTheErrorOfTheParseWithoutItsTree) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::string line = random_line(random);
    const auto start = static_cast<Rule>(random() % rule_count);
    const auto parsed = OrgParser::parse(start, line);
    const auto* error = std::get_if<ParseError>(&parsed);
    const auto failure = OrgParser::failure(start, line);
    ASSERT_EQ(failure.has_value(), error != nullptr) << testing::PrintToString(line);
    if (error != nullptr) {
      ASSERT_EQ(*failure, *error) << testing::PrintToString(line);
    }
  }
}

TEST(Checker, FindsWhatTheTreesOfTheLinesSay) {
  std::mt19937 random(5);
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const std::string text = random_text(random);
    ASSERT_EQ(pieces::check_in_pieces(text, i), reference::check(text, "f"))
        << testing::PrintToString(text);
  }
}

TEST(Checker, NumbersLinesFromEachRunsFirstAndCountsWhatItFinds) {
  Checker checker("n.org");
  std::string out;
  checker.add("text\n*ok\n", 1, out);
  checker.add("\n* bad!\r\n**** four\n", 3, out);
  checker.add("* fine", 6, out);
  EXPECT_EQ(out,
            "n.org:2:2: warning: no space after the stars: Org reads this line as text, not as a "
            "heading\n"
            "n.org:4:6: unexpected '!'; expected end of line, a link, a hashtag, heading text or "
            "another heading\n"
            "n.org:5:1: not listed: only levels one to three become items\n");
  EXPECT_EQ(checker.skipped(), 2u);
  EXPECT_EQ(checker.warnings(), 1u);
}

// Every run ends after an LF or at the end, and the runs together are the text, whatever the
// block and however the reads fall: lines far longer than a block included.
TEST(LineReader, HandsOnRunsOfWholeLines) {
  std::minstd_rand random(3);
  for (std::uint32_t i = 0; i < 2000; ++i) {
    std::string text;
    for (auto lines = random() % 6; lines != 0; --lines) {
      text += std::string(random() % 40, 'x');
      if (random() % 6 != 0) text += '\n';
    }
    std::string joined;
    pieces::read_in_pieces(text, random, [&](std::string_view lines) {
      ASSERT_FALSE(lines.empty());
      if (lines.back() != '\n') {
        // Only the text's last line may end without an LF, and then it comes on its own.
        ASSERT_EQ(joined.size() + lines.size(), text.size()) << testing::PrintToString(text);
        ASSERT_EQ(lines.find('\n'), std::string_view::npos) << testing::PrintToString(text);
      }
      joined += lines;
    });
    ASSERT_EQ(joined, text);
  }
}

TEST(Utf8, CountsLineFeedsAsStdCountDoes) {
  std::mt19937 random(1);
  for (int i = 0; i < 2000; ++i) {
    // Up to past the 255 vectors whose counts are summed at once, at any alignment.
    std::string bytes(random() % (i < 1000 ? 70 : 9000), '\0');
    const auto share = 1 + random() % 8;
    for (char& c : bytes) c = static_cast<char>(random() % share == 0 ? '\n' : random() % 256);
    const auto expected = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    const std::string_view from =
        std::string_view(bytes).substr(std::min<std::size_t>(bytes.size(), i % 3));
    ASSERT_EQ(count_lfs(bytes), expected);
    ASSERT_EQ(count_lfs_portable(bytes), expected);
    ASSERT_EQ(count_lfs(from), count_lfs_portable(from));
  }
  EXPECT_EQ(count_lfs(std::string(300'000, '\n')), 300'000u);
}

TEST(Utf8, ReplacesWhatIsNotUtf8) {
  EXPECT_EQ(valid_utf8("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(valid_utf8("caf\xe9 x"), "caf\xef\xbf\xbd x");
  EXPECT_EQ(valid_utf8("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(valid_utf8("\xc3"), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace tamsel
