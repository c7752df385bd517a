#include <gtest/gtest.h>

#include <string>

#include "harness/reference.hpp"
#include "lib.hpp"

namespace tamsel {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << testing::PrintToString(c.input);
}

class OutlineTest : public testing::TestWithParam<Case> {};

// The reference is held to the same cases, so that it cannot share a mistake with the
// converter unseen.
TEST_P(OutlineTest, Converts) {
  EXPECT_EQ(parse_file(GetParam().input), GetParam().expected);
  EXPECT_EQ(reference::parse_file(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Nesting, OutlineTest,
    testing::Values(
        Case{"", "<ul>\n</li></ul>"}, Case{"hello\nworld", "<ul>\n</li></ul>"},
        Case{"* A\n* B", "<ul><li> A</li>\n<li> B\n</li></ul>"},
        Case{"** A", "<ul><ul><li> A\n</li></ul>"}, Case{"*** A", "<ul><ul><li> A\n</li></ul>"},
        Case{"* A\n** B\n*** C\n* D",
             "<ul><li> A<ul><li> B<ul><li> C</li>\n</ul><li> D\n</li></ul>"},
        Case{"* A\n** B\n*** C\n** D", "<ul><li> A<ul><li> B<ul><li> C</ul><li> D\n</li></ul>"},
        Case{"* A\n** B\n* C", "<ul><li> A<ul><li> B</li>\n</ul><li> C\n</li></ul>"},
        Case{"** A\n** B", "<ul><ul><li> A</li><li> B\n</li></ul>"},
        Case{"** A\n*** B", "<ul><ul><li> A<ul><li> B\n</li></ul>"},
        Case{"*** A\n*** B", "<ul><ul><li> A</li><li> B\n</li></ul>"},
        Case{"* A\n*** B", "<ul><li> A<ul><li> B\n</li></ul>"},
        Case{"*** A\n* B", "<ul><ul><li> A</li>\n</ul><li> B\n</li></ul>"},
        // Level-four headings and rejected lines write nothing and keep the level.
        Case{"* A\n**** X\n** C", "<ul><li> A<ul><li> C\n</li></ul>"},
        Case{"* A\n\ntext\n* B", "<ul><li> A</li>\n<li> B\n</li></ul>"},
        Case{"* A\n* bad!\n***** five\n *lead\n** B", "<ul><li> A<ul><li> B\n</li></ul>"},
        // Only the first heading of a line counts, at its own level.
        Case{"** a * b", "<ul><ul><li> a \n</li></ul>"},
        Case{"* Read [[http:/home][Home page]] now\n** sub #tag\nplain\n* Next",
             "<ul><li> Read <a href='http:/home'>Home page</a> now<ul><li> sub <a "
             "href='tag'>#tag</a></li>\n</ul><li> Next\n</li></ul>"}));

INSTANTIATE_TEST_SUITE_P(
    LineEnds, OutlineTest,
    testing::Values(Case{"* A", "<ul><li> A\n</li></ul>"}, Case{"* A\n", "<ul><li> A\n</li></ul>"},
                    Case{"* A\r\n", "<ul><li> A\n</li></ul>"},
                    Case{"* A\r", "<ul><li> A\n</li></ul>"},
                    Case{"\n\n* A\n\n", "<ul><li> A\n</li></ul>"},
                    Case{"* A\r\n** B\r\n", "<ul><li> A<ul><li> B\n</li></ul>"},
                    // Only one CR is dropped; the one left makes the line fail.
                    Case{"* A\r\r\n* B", "<ul><li> B\n</li></ul>"},
                    Case{"* A\rB", "<ul>\n</li></ul>"}, Case{"\r\r\r", "<ul>\n</li></ul>"},
                    Case{std::string("* A\0B\n* C", 9), "<ul><li> C\n</li></ul>"}));

}  // namespace
}  // namespace tamsel
