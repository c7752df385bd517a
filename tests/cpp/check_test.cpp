// What --check is made of: the failure of a parse found without its tree, the findings on a
// text read in pieces held to those made line by line from each line's tree, the reading in
// runs of whole lines, and the counting it relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "generated.hpp"
#include "harness/pieces.hpp"
#include "harness/reference.hpp"
#include "lib.hpp"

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

// The findings of `text`, checked as one run, as the command line's text shows them.
std::string checked(std::string_view text, Checker& checker) {
  FindingList found;
  checker.add(text, 1, found);
  checker.finish(found);
  return found.text("n", checker.silenced());
}

TEST(Checker, NumbersLinesFromEachRunsFirstAndCountsWhatItFinds) {
  Checker checker;
  FindingList found;
  checker.add("text\n*ok\n", 1, found);
  checker.add("\n* bad!\r\n**** four\n", 3, found);
  checker.add("* fine", 6, found);
  checker.finish(found);
  EXPECT_EQ(found.text("n.org", checker.silenced()),
            "n.org:2:2: warning: no space after the stars: Org reads this line as text, not as a "
            "heading [W201]\n"
            "n.org:4:6: unexpected '!'; expected end of line, a [[link]], a #hashtag or heading "
            "text (letters, digits, spaces and : ' \" , / . - ( ) & = % ? _ +) [E101]\n"
            "n.org:5:1: not listed: only levels one to three become items [E102]\n");
  EXPECT_EQ(checker.skipped(), 2u);
  EXPECT_EQ(checker.warnings(), 1u);
}

// Each kind of line that begins with a star gets its own code; bold text at the start of a
// line (stars with no space after them) is told apart from a heading the grammar rejects.
TEST(Checker, GivesEachKindOfFindingItsCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"* bad!", "E101"},     {"** [[a]", "E101"},  {"**** deep", "E102"},  {"****deep", "E102"},
      {"***** five", "E103"}, {"******x!", "E103"}, {"*Mentors:*", "E104"}, {"*bad!", "E104"},
      {"*", "E104"},          {"**", "E104"},       {"*TIP* x", "W201"},    {"**x", "W201"},
  };
  for (const auto& [line, code] : cases) {
    Checker checker;
    const std::string out = checked(line, checker);
    EXPECT_TRUE(out.ends_with(std::string(" [") + code + "]\n")) << line << " gave " << out;
  }
}

TEST(Checker, NeitherWritesNorCountsWhatIsNotReported) {
  const std::string_view text = "* bad!\n**** deep\n*TIP* x\n*bold*\n";
  Checker checker(Codes::all().without(Codes::named("E102") | Codes::named("E104")));
  const std::string out = checked(text, checker);
  EXPECT_TRUE(out.starts_with("n:1:6: unexpected '!'")) << out;
  EXPECT_TRUE(
      out.ends_with("n:3:2: warning: no space after the stars: Org reads this line as "
                    "text, not as a heading [W201]\n"))
      << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  EXPECT_EQ(checker.skipped(), 1u);
  EXPECT_EQ(checker.warnings(), 1u);
  Checker silent{Codes()};
  EXPECT_EQ(checked(text, silent), "");
  EXPECT_EQ(silent.skipped() + silent.warnings(), 0u);
}

// What a note's suppressions silence, and what is said of those that silence nothing or
// cannot be read; each case checked as one run and against the reference.
TEST(Checker, LeavesOutWhatSuppressionsSilenceAndReportsTheIdleOnes) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      // The heading below the comment, only the codes named, a beginning for all it begins.
      {"# tamsel: ignore E102\n**** four\n", ""},
      {"  # tamsel: ignore e1, W201\n**** four\n",
       "n:1:24: warning: 'W201' silences nothing: the next line has no such finding [W401]\n"},
      {"# tamsel: ignore E102\n**** four\n**** four\n",
       "n:3:1: not listed: only levels one to three become items [E102]\n"},
      {"# tamsel: ignore W201\n**** four\n",
       "n:1:18: warning: 'W201' silences nothing: the next line has no such finding [W401]\n"
       "n:2:1: not listed: only levels one to three become items [E102]\n"},
      // Only the very next line: a blank line or another comment between leaves it idle.
      {"# tamsel: ignore E102\n\n**** four\n",
       "n:1:18: warning: 'E102' silences nothing: the next line has no such finding [W401]\n"
       "n:3:1: not listed: only levels one to three become items [E102]\n"},
      {"# tamsel: ignore E102\n# more\n**** four\n",
       "n:1:18: warning: 'E102' silences nothing: the next line has no such finding [W401]\n"
       "n:3:1: not listed: only levels one to three become items [E102]\n"},
      {"# tamsel: ignore E102",
       "n:1:18: warning: 'E102' silences nothing: the next line has "
       "no such finding [W401]\n"},
      // The whole file, from anywhere in it, the key in any case; once per name.
      {"**** four\n#+TAMSEL_IGNORE: E102\n", ""},
      {"**** four\n#+tamsel_ignore: E1 W2\n",
       "n:2:21: warning: 'W2' silences nothing: the file has no such finding [W401]\n"},
      {"#+TAMSEL_IGNORE: E102\n#+TAMSEL_IGNORE: E102\n**** four\n",
       "n:2:18: warning: 'E102' silences nothing: line 1 names its codes already [W401]\n"},
      {"# tamsel: ignore W201\n* ok\n#+TAMSEL_IGNORE: W401\n", ""},
      // What cannot be read is a warning; what can still counts.
      {"# tamsel: ignore E102 X9\n**** four\n",
       "n:1:23: warning: unknown code 'X9' (tamsel --list-codes lists them) [W402]\n"},
      {"# tamsel: ignore\n",
       "n:1:1: warning: a suppression names its codes: '# tamsel: ignore "
       "E102' [W402]\n"},
      {"# tamsel: skip E102\n",
       "n:1:1: warning: a suppression is '# tamsel: ignore CODE ...', such as '# tamsel: ignore "
       "E102' [W402]\n"},
      {"#+TAMSEL_IGNORE:\n",
       "n:1:1: warning: a suppression names its codes: '#+TAMSEL_IGNORE: E102' [W402]\n"},
      {"# tamsel: ignore \x1b[2J\n",
       "n:1:18: warning: unknown code (tamsel --list-codes lists "
       "them) [W402]\n"},
      // No suppression: a hashtag, a comment of other words, Org's own keywords.
      {"#tamsel: ignore E102\n**** four\n",
       "n:2:1: not listed: only levels one to three become items [E102]\n"},
      {"# tamsel ignore E102\n#+TITLE: x\n#+TAMSEL_IGNORED: E1\n", ""},
  };
  for (const Case& c : cases) {
    Checker checker;
    EXPECT_EQ(checked(c.text, checker), c.expected) << testing::PrintToString(c.text);
    EXPECT_EQ(reference::check(c.text, "n"), c.expected) << testing::PrintToString(c.text);
  }
  // The counts leave out what the whole file silences, and count what warns of the rest.
  Checker checker;
  checked("**** four\n* bad!\n#+TAMSEL_IGNORE: E102\n# tamsel: ignore W2\n", checker);
  EXPECT_EQ(checker.skipped(), 1u);
  EXPECT_EQ(checker.warnings(), 1u);
  EXPECT_EQ(checker.counts()[static_cast<std::size_t>(Code::unused_quiet)], 1u);
}

// A caller's check of the other lines sees each line that holds one of its needles, once,
// with its number, in the order of the lines, but star lines and comments; what it finds is
// reported among the rest, and silenced as the rest is.
TEST(Checker, ShowsTheLinesOfItsNeedlesToTheLineCheck) {
  std::vector<std::pair<std::size_t, std::string>> seen;
  const LineCheck marks{
      {"[[", ":ID:"}, [&](std::string_view line, std::size_t number, std::vector<Finding>& found) {
        seen.emplace_back(number, line);
        if (line.find("bad") != std::string_view::npos) {
          found.push_back({Code::no_file, 1, "warning: bad", 4});
        }
      }};
  Checker checker(Codes::all(), {}, marks);
  const std::string text =
      "text [[a]] and :ID: twice in one line\n"
      "**** four [[b]]\n"
      "# tamsel: ignore W304\n"
      "bad [[c]]\n"
      "# a comment [[d]]\n"
      "plain\n"
      "  :ID: x\r\n"
      "bad [[e]]";
  EXPECT_EQ(checked(text, checker),
            "n:2:1: not listed: only levels one to three become items [E102]\n"
            "n:8:1: warning: bad [W304]\n");
  EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::string>>{
                      {1, "text [[a]] and :ID: twice in one line"},
                      {4, "bad [[c]]"},
                      {7, "  :ID: x"},
                      {8, "bad [[e]]"}}));
}

// Suppressions among random lines, read in random pieces (a comment cut from the heading it
// is the line before, across runs), find what the reference finds line by line.
TEST(Checker, SuppressionsInPiecesFindWhatTheReferenceFinds) {
  constexpr std::string_view comments[] = {
      "# tamsel: ignore E102",
      "# tamsel: ignore E1, W201",
      "\t# tamsel: ignore e101 W",
      "#+TAMSEL_IGNORE: E102",
      "#+tamsel_ignore: W201 E1",
      "#+TAMSEL_IGNORE: W401",
      "# tamsel: ignore X1 E104",
      "# tamsel:",
      "# note",
      "#tag",
      "# tamsel: ignore W301",
      "#+TAMSEL_IGNORE: E",
  };
  std::mt19937 random(11);
  for (std::uint32_t i = 0; i < 3000; ++i) {
    std::string text;
    for (auto lines = random() % 10; lines != 0; --lines) {
      text += random() % 3 == 0 ? std::string(comments[random() % std::size(comments)])
                                : random_line(random);
      text += random() % 6 == 0 ? "\r\n" : "\n";
    }
    if (random() % 3 == 0 && !text.empty()) text.pop_back();
    ASSERT_EQ(pieces::check_in_pieces(text, i), reference::check(text, "f"))
        << testing::PrintToString(text);
  }
}

TEST(Codes, AreNamedWholeOrByTheirBeginning) {
  EXPECT_EQ(Codes::named("E102"), Codes::named("e102"));
  EXPECT_TRUE(Codes::named("E102").has(Code::level_four));
  EXPECT_FALSE(Codes::named("E102").has(Code::rejected));
  EXPECT_EQ(Codes::named("E1"), Codes::named("E101") | Codes::named("E102") | Codes::named("E103") |
                                    Codes::named("E104"));
  EXPECT_EQ(Codes::named("E") | Codes::named("W"), Codes::all());
  for (const char* unknown : {"", "E105", "X", "E1011", "W2010"}) {
    EXPECT_TRUE(Codes::named(unknown).empty()) << unknown;
  }
  for (const CodeFacts& facts : all_codes) {
    for (const CodeFacts& other : all_codes) {
      EXPECT_EQ(Codes::named(facts.name).has(other.code), other.code == facts.code) << facts.name;
    }
    EXPECT_EQ(facts_of(facts.code).name, facts.name);
  }
}

// Every run ends after an LF or at the end, and the runs and the pieces passed over together
// are the text, whatever the block and however the reads fall: lines far longer than a block
// included. Only a line that can hold no heading is passed over, and each of its pieces but
// the last ends where a character begins.
TEST(LineReader, HandsOnRunsOfWholeLinesAndPassesOverTheOthers) {
  std::minstd_rand random(3);
  constexpr std::string_view characters[] = {
      "x", "*", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80"};
  std::size_t passed_lines = 0;
  for (std::uint32_t i = 0; i < 4000; ++i) {
    std::string text;
    for (auto lines = random() % 6; lines != 0; --lines) {
      for (auto n = random() % 40; n != 0; --n)
        text += characters[random() % std::size(characters)];
      if (random() % 6 != 0) text += '\n';
    }
    std::string joined;
    std::string line;  // the line being passed over
    std::optional<std::size_t> first_invalid;
    pieces::read_in_pieces(
        text, random,
        [&](std::string_view lines) {
          ASSERT_TRUE(line.empty()) << testing::PrintToString(text);
          ASSERT_FALSE(lines.empty());
          if (lines.back() != '\n') {
            // Only the text's last line may end without an LF, and then it comes on its own.
            ASSERT_EQ(joined.size() + lines.size(), text.size()) << testing::PrintToString(text);
            ASSERT_EQ(lines.find('\n'), std::string_view::npos) << testing::PrintToString(text);
          }
          joined += lines;
        },
        [&](std::string_view piece) {
          ASSERT_FALSE(piece.empty());
          const auto lf = piece.find('\n');
          ASSERT_TRUE(lf == std::string_view::npos || lf == piece.size() - 1);
          // Checked piece by piece, the line's first byte that is not UTF-8 is found where
          // checking it whole finds it.
          if (!first_invalid) {
            if (const auto bad = invalid_utf8_at(piece)) first_invalid = line.size() + *bad;
          }
          line += piece;
          ASSERT_FALSE(may_hold_heading(line));
          if (piece.back() == '\n' || joined.size() + line.size() == text.size()) {
            ASSERT_EQ(first_invalid, invalid_utf8_at(line)) << testing::PrintToString(text);
            joined += line;
            line.clear();
            first_invalid.reset();
            ++passed_lines;
          }
        });
    ASSERT_TRUE(line.empty());
    ASSERT_EQ(joined, text);
  }
  EXPECT_GT(passed_lines, 1000u);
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
