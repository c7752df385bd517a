// The index's list: pages in the order of their paths' parts, inside their folders' lists.
#include <gtest/gtest.h>

#include <string>

#include "site/index.hpp"

namespace tamsel::cli {
namespace {

TEST(IndexList, NestsPagesInTheirFoldersInTheOrderOfTheirParts) {
  // Compared whole, "a b/" would come before "a/" (a space is below a slash); part by part,
  // the folder "a" comes before "a b", and "a.html" after both.
  const std::string list = index_list({{"z.html", "Z"},
                                       {"a b/c.html", "C & <c>"},
                                       {"a/x.html", "X"},
                                       {"a/deep/y.html", "Y"},
                                       {"a.html", "A"},
                                       {"caf\xe9/%.html", "P"}});
  EXPECT_EQ(list,
            "<ul class=\"index\">\n"
            "<li>a\n<ul>\n"
            "<li>deep\n<ul>\n<li><a href=\"a/deep/y.html\">Y</a></li>\n</ul></li>\n"
            "<li><a href=\"a/x.html\">X</a></li>\n"
            "</ul></li>\n"
            "<li>a b\n<ul>\n<li><a href=\"a%20b/c.html\">C &amp; &lt;c&gt;</a></li>\n</ul></li>\n"
            "<li><a href=\"a.html\">A</a></li>\n"
            "<li>caf\xef\xbf\xbd\n<ul>\n<li><a href=\"caf%E9/%25.html\">P</a></li>\n</ul></li>\n"
            "<li><a href=\"z.html\">Z</a></li>\n"
            "</ul>");
  EXPECT_EQ(index_list({}), "<ul class=\"index\">\n</ul>");
}

}  // namespace
}  // namespace tamsel::cli
