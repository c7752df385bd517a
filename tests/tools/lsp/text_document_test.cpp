/*
 * Checks how a TextDocument turns positions into byte offsets and back, and how its lines follow
 * an edit. Columns count bytes under Encoding::utf8 and 16-bit units under Encoding::utf16, while
 * offsets are bytes under both. The sample text mixes characters of one to four bytes with three
 * kinds of line ending, so the two counts differ.
 */
#include "lsp/text_document.hpp"

#include <gtest/gtest.h>

namespace tamsel::cli::lsp {
namespace {

// "a", "é" (2 bytes), "€" (3 bytes), "𝄞" (4 bytes, 2 UTF-16 units).
constexpr std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E!\r\nsecond\rthird\n";

TEST(TextDocument, PlacesAreCountedInTheAgreedUnits) {
  const TextDocument document{std::string(text)};
  ASSERT_EQ(document.lines(), 4u);  // CRLF, CR and LF each end a line
  EXPECT_EQ(document.line(0), "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E!");
  EXPECT_EQ(document.line(1), "second");
  EXPECT_EQ(document.line(2), "third");
  EXPECT_EQ(document.line(3), "");
  const struct {
    Position position;
    Encoding encoding;
    std::size_t offset;
  } cases[] = {
      {{0, 0}, Encoding::utf16, 0},  {{0, 2}, Encoding::utf16, 3},  {{0, 3}, Encoding::utf16, 6},
      {{0, 5}, Encoding::utf16, 10}, {{0, 6}, Encoding::utf16, 11}, {{0, 3}, Encoding::utf8, 3},
      {{0, 10}, Encoding::utf8, 10}, {{1, 0}, Encoding::utf8, 13},  {{2, 5}, Encoding::utf16, 25},
  };
  // For {0, 5} in UTF-16, a, é and € take one unit each and 𝄞 two, so the offset is 1 + 2 + 3 + 4
  // = 10 bytes.
  for (const auto& each : cases) {
    EXPECT_EQ(document.offset_of(each.position, each.encoding), each.offset);
    EXPECT_EQ(document.position_of(each.offset, each.encoding), each.position);
  }
  // Past a line's end, its end; within a character, before it; past the last line, the end.
  EXPECT_EQ(document.offset_of({0, 99}, Encoding::utf16), 11u);
  EXPECT_EQ(document.offset_of({0, 4}, Encoding::utf16), 6u);
  EXPECT_EQ(document.offset_of({0, 2}, Encoding::utf8), 1u);
  EXPECT_EQ(document.offset_of({9, 0}, Encoding::utf8), text.size());
}

TEST(TextDocument, ReplacingFindsTheLinesAgain) {
  TextDocument document{"one\ntwo\n"};
  // The range is bytes 3 to 4, the first line feed alone, so the two lines become one.
  document.replace(document.offset_of({0, 3}, Encoding::utf8),
                   document.offset_of({1, 0}, Encoding::utf8), " and ");
  EXPECT_EQ(document.text(), "one and two\n");
  EXPECT_EQ(document.lines(), 2u);
  // The end, 99, lies past the 12 bytes held and is cut to the text's end.
  document.replace(4, 99, "\n\xC3\xA9");
  EXPECT_EQ(document.text(), "one \n\xC3\xA9");
  EXPECT_EQ(document.position_of(document.text().size(), Encoding::utf16), (Position{1, 1}));
}

}  // namespace
}  // namespace tamsel::cli::lsp
