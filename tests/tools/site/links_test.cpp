// Where a site's links lead: targets read as Org reads them, links between pages relative to
// the page they are on, and tag pages that no filesystem takes for one another.
#include "site/links.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamsel::cli {
namespace {

TEST(LinkedFile, ReadsTargetsAsOrgDoes) {
  const struct {
    std::string target;
    std::optional<std::string> file;
  } cases[] = {
      {"x.org", "/n/sub/x.org"},
      {"file:x.org", "/n/sub/x.org"},
      {"./deep/x.org", "/n/sub/deep/x.org"},
      {"../x.org", "/n/x.org"},
      {"file:../x.org::*A heading", "/n/x.org"},
      {"x.org::#custom-id", "/n/sub/x.org"},
      {"file:/abs/x.org", "/abs/x.org"},
      {"notes/outline.txt", "/n/sub/notes/outline.txt"},
      {"https://orgmode.org/x.org", std::nullopt},
      {"id:1234", std::nullopt},
      {"mailto:a@b", std::nullopt},
      {"~/x.org", std::nullopt},
      {"::*In this note", std::nullopt},
      {"file:", std::nullopt},
  };
  for (const auto& [target, file] : cases) EXPECT_EQ(linked_file(target, "/n/sub"), file) << target;
}

TEST(RelativeLink, LeadsFromOnePageToAnother) {
  const struct {
    std::string from, to, link;
  } cases[] = {
      {"a.html", "b.html", "b.html"},
      {"a.html", "sub/b.html", "sub/b.html"},
      {"sub/a.html", "b.html", "../b.html"},
      {"sub/deep/a.html", "sub/other/b c.html", "../other/b%20c.html"},
      {"x/a.html", "x/a.html", "a.html"},
      // A folder named as a page is still a folder.
      {"a/b.html", "a.html", "../a.html"},
      {"tags/t.html", "caf\xc3\xa9/n.html", "../caf%C3%A9/n.html"},
  };
  for (const auto& [from, to, link] : cases)
    EXPECT_EQ(relative_link(from, to), link) << from << " " << to;
}

TEST(TagPages, KeepCaseAndNeverClashWhereCaseIsIgnored) {
  const auto pages = tag_pages({"emacs", "Emacs", "org", "EMACS", "emacs", "Org2"});
  EXPECT_EQ(pages.size(), 5u);
  EXPECT_EQ(pages.at("EMACS"), "tags/EMACS.html");
  EXPECT_EQ(pages.at("Emacs"), "tags/Emacs-2.html");
  EXPECT_EQ(pages.at("emacs"), "tags/emacs-3.html");
  EXPECT_EQ(pages.at("org"), "tags/org.html");
  EXPECT_EQ(pages.at("Org2"), "tags/Org2.html");
}

}  // namespace
}  // namespace tamsel::cli
