// The converter's one-pass path, held to the grammar it is derived from: its byte classes to
// the grammar's character sets, its vector scanning to the byte-by-byte one, and its line
// recognizer and converter, whole or fed in pieces, to the reference: the tree path of
// `parse`, rendered and nested by plain code of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "generated.hpp"
#include "harness/pieces.hpp"
#include "harness/recognized.hpp"
#include "harness/reference.hpp"
#include "onepass/byte_classes.hpp"
#include "onepass/vector_runs.hpp"

namespace tamsel {
namespace {

TEST(ByteClasses, AreTheGrammarsCharacterSets) {
  const std::string words =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:'\",/.-()&=%?_+ ";
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool word = b < 0x80 && words.find(c) != std::string::npos;
    const bool alnum = word && words.find(c) < 62;
    EXPECT_EQ(in_class(c, word_char), word) << "byte " << b;
    EXPECT_EQ(in_class(c, letter_or_digit), alnum) << "byte " << b;
  }
}

TEST(ByteClasses, NibbleSetsHoldTheSameBytes) {
  for (const ByteClass of : {word_char, letter_or_digit}) {
    const NibbleSet& set =
        of == word_char ? nibble_set<word_char>() : nibble_set<letter_or_digit>();
    for (unsigned b = 0; b < 256; ++b) {
      const bool in_set = (set.low[b & 15] & set.high[b >> 4]) != 0;
      EXPECT_EQ(in_set, in_class(static_cast<char>(b), of)) << "class " << int{of} << " byte " << b;
    }
  }
}

#ifdef TAMSEL_SSSE3
// The vector runs, each of the build that runs it, held to the runs found a byte at a time.
template <typename Runs>
class VectorRuns : public testing::Test {
 protected:
  void SetUp() override {
    const Build build = std::is_same_v<Runs, Avx2Runs> ? Build::avx2 : Build::ssse3;
    if (!runs_here(build)) GTEST_SKIP() << "this processor cannot run these runs";
  }
};

using VectorRunsTypes = testing::Types<Ssse3Runs, Avx2Runs>;
TYPED_TEST_SUITE(VectorRuns, VectorRunsTypes);

TYPED_TEST(VectorRuns, EndWhereOneAtATimeDo) {
  std::mt19937 random(7);
  // Mostly word characters, so runs cross the vectors and the window, with LFs and every byte
  // value now and then.
  std::string text(4096, ' ');
  for (char& c : text) {
    const auto roll = random() % 100;
    c = roll < 2    ? '\n'
        : roll < 92 ? "ab Z9:.-_%"[random() % 10]
                    : static_cast<char>(random() % 256);
  }
  const char* end = text.data() + text.size();
  const TableRuns one;
  TypeParam vector;
  for (const char* line = text.data(); line != end; ++line) {
    // Runs that start in the window `start` begins to classify, and past it.
    vector.start(line, end);
    // It sees the first sixteen bytes, and the first 64 where those hold no LF.
    const std::ptrdiff_t seen = end - line >= 64 ? 64 : end - line >= 16 ? 16 : 0;
    const char* const lf = std::find(line, line + seen, '\n');
    ASSERT_EQ(vector.lf_seen(), lf != line + seen ? lf : nullptr);
    const auto reach = std::min<std::size_t>(static_cast<std::size_t>(end - line), 80);
    for (std::size_t at = 0; at < reach; at += 1 + random() % 8) {
      const char* const p = line + at;
      ASSERT_EQ(vector.template skip<word_char>(p, end), one.skip<word_char>(p, end));
      ASSERT_EQ(vector.template skip<letter_or_digit>(p, end), one.skip<letter_or_digit>(p, end));
      // Ended at the line's LF rather than the text's end, as the converter ends a line.
      const char* const cut = std::find(p, end, '\n');
      ASSERT_EQ(vector.template skip<word_char>(p, cut), one.skip<word_char>(p, cut));
      ASSERT_EQ(vector.template skip<letter_or_digit>(p, cut), one.skip<letter_or_digit>(p, cut));
    }
  }
}

// A block's masks, held to its bytes one at a time, at every offset from an alignment.
TYPED_TEST(VectorRuns, BlockMasksMarkWhatEachByteIs) {
  std::mt19937 random(3);
  std::string text(1024 + block_size, ' ');
  for (char& c : text) {
    c = random() % 4 == 0 ? static_cast<char>(random() % 256) : "*\n a#[Z9:"[random() % 9];
  }
  const TypeParam runs;
  for (std::size_t offset = 0; offset < 1024; ++offset) {
    const LineMasks masks = runs.block(text.data() + offset);
    for (int i = 0; i < block_size; ++i) {
      const char c = text[offset + static_cast<std::size_t>(i)];
      ASSERT_EQ((masks.lfs >> i & 1) != 0, c == '\n') << offset << " " << i;
      ASSERT_EQ((masks.stars >> i & 1) != 0, c == '*') << offset << " " << i;
      ASSERT_EQ((masks.outside_words >> i & 1) != 0, !in_class(c, word_char)) << offset << " " << i;
    }
  }
}
#endif

struct Line {
  std::string text;
  std::string expected;  // "level:item" or "rejected", as the reference gives it
};

void PrintTo(const Line& line, std::ostream* os) {
  *os << testing::PrintToString(line.text);
}

class ScanTest : public testing::TestWithParam<Line> {};

TEST_P(ScanTest, AgreesWithTheReference) {
  EXPECT_EQ(reference::line_item(GetParam().text), GetParam().expected);
  EXPECT_EQ(recognized_item(GetParam().text), GetParam().expected);
}

// Where a hand-written recognizer is most likely to part from the grammar: star runs, the
// end of a heading's content, links that fail late, and the pieces the last construct leaves.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScanTest,
    testing::Values(Line{"", "rejected"}, Line{"*", "rejected"}, Line{"****", "rejected"},
                    Line{"* a", "1: a"}, Line{"****x", "4:x"}, Line{"*****x", "rejected"},
                    Line{"** a*b", "2: a"}, Line{"*a**b", "1:a"}, Line{"* a *", "rejected"},
                    Line{"* a*****b", "rejected"}, Line{"* a\r", "rejected"},
                    Line{" * a", "rejected"}, Line{"* [[a]]", "1: <a href='a'>a</a>"},
                    Line{"* [[a][b]", "rejected"}, Line{"* [[a]", "rejected"},
                    Line{"* [[]]", "rejected"}, Line{"* [[a][]]", "rejected"},
                    Line{"* [[a]]]", "rejected"}, Line{"* [[a][b][c]]", "rejected"},
                    Line{"* #", "rejected"}, Line{"* #a#", "rejected"}, Line{"* a # b", "rejected"},
                    Line{"*#a-b", "1:<a href='a'>#a</a>-b"},
                    Line{"* [[x][D]] [[y]]", "1: [[x][D]] <a href='y'>D</a>"},
                    Line{"* #ab #a", "1: <a href='a'>#a</a>b <a href='a'>#a</a>"},
                    // Only the first heading is described; later ones need only parse.
                    Line{"* a #b ** [[c]]", "1: a <a href='b'>#b</a> "},
                    Line{"* a ** [[c]", "rejected"}));

// Lines that fail only after a long run: the recognizer must not give up early or read on.
TEST(Scan, LinesThatFailLate) {
  const std::string run(5000, 'a');
  for (const auto& [head, tail] : {std::pair{"*", "!"}, {"* [[", "]"}, {"* [[a][", "]]]"}}) {
    const std::string line = std::string(head).append(run).append(tail);
    EXPECT_EQ(reference::line_item(line), "rejected");
    EXPECT_EQ(recognized_item(line), "rejected");
  }
}

// Whether every build of the converter that runs here writes `expected` for `text`: each is
// held to the reference on every machine that can run it, whichever `parse_file` runs.
testing::AssertionResult every_build_writes(std::string_view text, std::string_view expected) {
  for (const auto& [build, name] :
       {std::pair{Build::portable, "portable"}, {Build::ssse3, "SSSE3"}, {Build::avx2, "AVX2"}}) {
    if (!runs_here(build)) continue;
    HeapBuffer buffer(16);
    const std::string_view written(buffer.data(), parse_file_as(build, text, buffer));
    if (written != expected) {
      return testing::AssertionFailure()
             << "the " << name << " build writes " << testing::PrintToString(std::string(written))
             << " for " << testing::PrintToString(std::string(text));
    }
  }
  return testing::AssertionSuccess();
}

// Runs of stars counted eight bytes at once, or one by one near the end of the text: every
// level, as the line's whole length and with more text behind.
TEST(Scan, CountsStarsNearAndFarFromTheEnd) {
  for (int count = 0; count <= 9; ++count) {
    for (const std::string rest : {"", "a", " a", "*a", " a b c d e f g h", "\r"}) {
      const std::string line = std::string(static_cast<std::size_t>(count), '*') + rest;
      ASSERT_EQ(recognized_item(line), reference::line_item(line)) << testing::PrintToString(line);
      const std::string text = line + "\n" + line + "\n* after a longer line than eight\n";
      ASSERT_EQ(parse_file(text), reference::parse_file(text)) << testing::PrintToString(text);
      ASSERT_TRUE(every_build_writes(text, reference::parse_file(text)));
    }
  }
}

TEST(Scan, AgreesWithTheReferenceOnGeneratedLines) {
  std::mt19937 random(2024);
  for (int i = 0; i < 20000; ++i) {
    const std::string line = random_line(random);
    ASSERT_EQ(recognized_item(line), reference::line_item(line)) << testing::PrintToString(line);
  }
}

TEST(Convert, WritesWhatTheReferenceWrites) {
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = random_text(random);
    const std::string expected = reference::parse_file(text);
    ASSERT_EQ(parse_file(text), expected) << testing::PrintToString(text);
    ASSERT_TRUE(every_build_writes(text, expected));
    ASSERT_EQ(pieces::convert_in_pieces(text, static_cast<std::uint32_t>(i)), expected)
        << testing::PrintToString(text);
  }
}

// Where the vector build reads a line from the masks of its first 16 or 64 bytes, and where
// from the text itself: headings of every length around those edges, plain (written without
// the recognizer) or ended by a construct or a byte that is no word, as the text's last line
// or followed by others, the text ending soon after or far after.
TEST(Convert, LinesOfEveryLengthAroundTheWindow) {
  for (const std::string stars : {"*", "***", "****"}) {
    for (const std::string tail : {"", "[[t][d]]", "#tag", "!", "\r", "*b", " [[a]] [[a]]"}) {
      for (std::size_t length = 1; length < 90; ++length) {
        const std::string line = stars + std::string(length, 'w') + tail;
        for (const std::string& after : {std::string(), std::string("\n"),
                                         std::string("\n** next\n"), "\n" + std::string(70, '-')}) {
          const std::string text = line + after;
          const std::string expected = reference::parse_file(text);
          ASSERT_EQ(parse_file(text), expected) << testing::PrintToString(text);
          ASSERT_TRUE(every_build_writes(text, expected));
        }
      }
    }
  }
}

// The rest of a heading is read on from the end of its first words, with the LF for the
// line's end where the LF is near: in the line's window, in a window from the words' end,
// within a few blocks, or not at all. Links and hashtags of every length around those
// edges, alone, after words or followed by more, each line ending the text or followed by
// another.
TEST(Convert, ContentReadOnFromTheFirstWords) {
  for (const std::size_t length :
       {1, 15, 16, 17, 40, 60, 63, 64, 65, 120, 127, 128, 129, 190, 250, 255, 256, 257, 300}) {
    const std::string run(length, 'w');
    for (const std::string& line :
         {"* [[" + run + "]]", "** a [[" + run + "][d]] b", "* x [[t][" + run + "]]", "*** #" + run,
          "* " + run + " #t [[u]]", "* [[" + run + "]] #t", "* [[" + run + "]]!",
          "** [[" + run + "]] * b", "* [[" + run + "]]\r"}) {
      for (const std::string& after :
           {std::string(), std::string("\n"), "\n* next\n" + std::string(300, '-')}) {
        const std::string text = line + after;
        const std::string expected = reference::parse_file(text);
        ASSERT_EQ(parse_file(text), expected) << testing::PrintToString(text);
        ASSERT_TRUE(every_build_writes(text, expected));
      }
    }
  }
}

// Where a block holds several lines, the vector build writes its plain headings from the
// block's masks and leaves every other line to the recognizer. Texts of many short lines,
// most of them plain headings, with lines of every other kind among them, so that each kind
// falls at every place in a block, first, last and across two.
TEST(Convert, BlocksOfShortLines) {
  const std::vector<std::string> plain = {"* a", "** bc", "*** d e", "*x", "**y z"};
  const std::vector<std::string> others = {"**** four",
                                           "***** five",
                                           "* [[t]]",
                                           "** #h",
                                           "*** a!",
                                           "* a\r",
                                           "",
                                           "text",
                                           "*",
                                           "***",
                                           " * lead",
                                           "*\t",
                                           "* \xc3\xa9",
                                           "** a * b",
                                           "*" + std::string(15, 'w'),
                                           "*" + std::string(16, 'w'),
                                           "*" + std::string(17, 'w'),
                                           "** " + std::string(61, 'w'),
                                           "* " + std::string(70, 'w')};
  std::mt19937 random(17);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const auto count = random() % 80;
    for (unsigned i = 0; i < count; ++i) {
      text += random() % 4 != 0 ? plain[random() % plain.size()] : others[random() % others.size()];
      text += random() % 20 == 0 ? "\r\n" : "\n";
    }
    if (random() % 2 == 0 && !text.empty()) text.pop_back();
    const std::string expected = reference::parse_file(text);
    ASSERT_EQ(parse_file(text), expected) << testing::PrintToString(text);
    ASSERT_TRUE(every_build_writes(text, expected));
    ASSERT_EQ(pieces::convert_in_pieces(text, static_cast<std::uint32_t>(round)), expected)
        << testing::PrintToString(text);
  }
}

// A text of one short plain heading is written without the converter's loop or a buffer
// (parse_short, which the module calls first); any other short text goes through them. Every
// text of up to five bytes made of what decides between them (stars, words, line ends, the
// bytes that begin or end a construct, a byte outside ASCII), and plain headings of every
// length around the size where that stops, alone or followed by a little more, each written
// into a buffer that has to grow for it.
TEST(Convert, ShortTexts) {
  const std::string bytes = "*a \n\r#[]\xc3";
  std::vector<std::string> texts = {""};
  for (std::size_t from = 0, length = 1; length <= 5; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const char c : bytes) texts.push_back(texts[i] + c);
    }
    from = to;
  }
  for (const std::string stars : {"*", "***", "****"}) {
    for (std::size_t length = 0; length < 20; ++length) {
      for (const std::string after : {"", "\n", "\n\n", "\r\n", "\n* b", "#t", "!"}) {
        texts.push_back(stars + std::string(length, 'w') + after);
      }
    }
  }
  for (const std::string& text : texts) {
    const std::string expected = reference::parse_file(text);
    HeapBuffer buffer(1);
    ASSERT_EQ(std::string_view(buffer.data(), parse_file(text, buffer)), expected)
        << testing::PrintToString(text);
    char fragment[short_fragment_room];
    if (const std::size_t size = parse_short(text, fragment)) {
      ASSERT_EQ(std::string_view(fragment, size), expected) << testing::PrintToString(text);
    }
    ASSERT_TRUE(every_build_writes(text, expected));
  }
}

// Outputs much larger than the capacity they start with grow their buffer many times.
TEST(Convert, GrowsItsOutputAsFarAsNeeded) {
  std::string line = "* ";
  for (int i = 0; i < 20000; ++i) line += "[[a b]]";
  const std::string text = line + "\n** x\n" + line;
  EXPECT_EQ(parse_file(text), reference::parse_file(text));
  EXPECT_TRUE(every_build_writes(text, reference::parse_file(text)));
}

// Fed in pieces into a buffer that passes its bytes on, an item far larger than the buffer
// comes out whole: an anchor repeated after the buffer let it go is written anew.
TEST(Convert, StreamsItemsLargerThanItsBuffer) {
  std::string line = "* [[x][" + std::string(300, 'D') + "]] ";
  for (int i = 0; i < 200; ++i) line += "[[a]] ";
  const std::string text = "* a\n" + line + "\n*** b\r\n" + line;
  for (std::uint32_t seed = 0; seed < 50; ++seed) {
    ASSERT_EQ(pieces::convert_in_pieces(text, seed), reference::parse_file(text)) << seed;
  }
}

}  // namespace
}  // namespace tamsel
