// A site page's outline: what its headings say (links, tags, items, what makes none), and its
// anchors led into the site, the rest byte for byte as the converter wrote it, however the
// converter's output is cut into writes.
#include "site/anchors.hpp"

#include <gtest/gtest.h>

#include <string>

#include "lib.hpp"

namespace tamsel::cli {
namespace {

struct Collected final : Sink {
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Leads links to "x.org" to "X", hashtags to "T-NAME", and keeps every other address.
std::optional<std::string> lead(const ItemAnchor& anchor) {
  if (anchor.kind == ItemAnchor::hashtag) return "T-" + anchor.target;
  if (anchor.target == "x.org") return std::string("X");
  return std::nullopt;
}

// The facts as lists, as they were gathered.
NoteDraft unpacked(const NoteFacts& facts) {
  NoteDraft draft{facts.items(), facts.dropped(), {}, {}};
  for (const std::string_view target : facts.targets()) draft.targets.emplace_back(target);
  for (const NoteFacts::Tagged& heading : facts.tagged()) {
    draft.tagged.push_back({std::string(heading.text), {heading.tags.begin(), heading.tags.end()}});
  }
  return draft;
}

// The outline through a SiteFragment, the converter's output written on in pieces of
// `piece` bytes.
std::string through(std::string_view outline, std::size_t piece, NoteFacts* facts = nullptr) {
  Collected page;
  SiteFragment fragment(page, lead);
  fragment.lines(outline);
  const std::string converted = parse_file(outline);
  for (std::size_t at = 0; at < converted.size(); at += piece) {
    fragment.write(std::string_view(converted).substr(at, piece));
  }
  fragment.finish();
  if (facts) *facts = fragment.take_facts();
  return page.text;
}

TEST(SiteFragment, LeadsAnchorsIntoTheSiteAndKeepsEverythingElse) {
  const std::string outline =
      "* a #tag\n"
      "* b [[tag]]\n"                     // a link whose target reads as the hashtag's
      "** #x.org [[x.org][see]] again\n"  // the description of the last link
      "* #one#two y\n"
      "* [[https://x.org/?a=1&b][web]]\n"
      "* plain words\n"
      "*** #dup and #dup\n"  // the same markup twice: two anchors
      "**** too deep #tag\n";
  const std::string expected =
      "<ul><li> a <a href='T-tag'>#tag</a></li>\n"
      "<li> b <a href='tag'>tag</a><ul><li> #x.org <a href='X'>see</a> again</li>\n"
      "</ul><li> #one<a href='T-two'>#two</a> y</li>\n"
      "<li> <a href='https://x.org/?a=1&amp;b'>web</a></li>\n"
      "<li> plain words<ul><li> <a href='T-dup'>#dup</a> and <a href='T-dup'>#dup</a>\n"
      "</li></ul>";
  for (const std::size_t piece : {1, 2, 3, 7, 9, 10, 4096}) {
    EXPECT_EQ(through(outline, piece), expected) << piece;
  }
}

TEST(SiteFragment, SaysWhatTheHeadingsSay) {
  NoteFacts facts;
  through(
      "* See [[file:a.org][A]] and [[b.org]] #t1\n"
      "** [[a.org]] #t2 #t1 #t2\n"
      "* no tags\n"
      "**** four\n"
      "*bold* text\n"  // an item, whose stars no space follows
      "***** five\n",
      5, &facts);
  EXPECT_EQ(facts.items(), 4u);
  EXPECT_EQ(facts.dropped(), 2u);
  const NoteDraft said = unpacked(facts);
  EXPECT_EQ(said.targets, (std::vector<std::string>{"file:a.org", "b.org", "a.org"}));
  ASSERT_EQ(said.tagged.size(), 2u);
  EXPECT_EQ(said.tagged[0], (TaggedHeading{"See A and b.org #t1", {"t1"}}));
  EXPECT_EQ(said.tagged[1], (TaggedHeading{"a.org #t2 #t1 #t2", {"t2", "t1"}}));
}

// Packed, the facts read back as they were gathered, whatever the lengths of their strings
// (one byte of length below 128, two below 16384, three beyond) and however many there are.
TEST(NoteFacts, ReadBackAsGathered) {
  const std::string long_one(200, 'w');
  const std::string longer(20000, 'x');
  const std::vector<NoteDraft> drafts{
      {},
      {7, 3, {}, {}},
      {1, 0, {"", "a.org"}, {{"", {""}}}},
      {2, 0, {std::string(127, 'a'), std::string(128, 'b'), longer}, {}},
      {0, 0, {}, {{long_one, {}}, {"t", {longer, "u"}}, {longer, {std::string(16383, 'y')}}}},
      {1, 1, std::vector<std::string>(300, "same.org"),
       std::vector<TaggedHeading>(200, {"h #t", {"t"}})},
  };
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    const NoteFacts packed(drafts[i]);
    EXPECT_EQ(unpacked(packed), drafts[i]) << i;
    EXPECT_EQ(packed.targets().size(), drafts[i].targets.size()) << i;
    EXPECT_EQ(packed, NoteFacts(drafts[i])) << i;
    if (i != 0) {
      EXPECT_FALSE(packed == NoteFacts(drafts[0])) << i;
    }
  }
}

// Each target and each tag of a heading once, in the order they first come, however many
// there are: past a few they are found by a table of their places.
TEST(SiteFragment, SaysEachLinkAndTagOnceHoweverMany) {
  std::string outline;
  std::vector<std::string> targets;
  std::vector<std::string> tags;
  for (int i = 0; i < 60; ++i) {
    outline += "* [[t" + std::to_string(i % 25) + ".org]]\n";
    if (i < 25) targets.push_back("t" + std::to_string(i) + ".org");
  }
  outline += "*";
  for (int i = 0; i < 90; ++i) {
    outline += " #g" + std::to_string(i * 7 % 40);
    if (i < 40) tags.push_back("g" + std::to_string(i * 7 % 40));
  }
  outline += "\n";
  NoteFacts facts;
  through(outline, 4096, &facts);
  const NoteDraft said = unpacked(facts);
  EXPECT_EQ(said.targets, targets);
  ASSERT_EQ(said.tagged.size(), 1u);
  EXPECT_EQ(said.tagged[0].tags, tags);
}

TEST(SiteFragment, SaysAnOutlineWithNoItemIsOne) {
  for (const std::string outline : {"", "text only\n", "**** four\n* [[broken\n"}) {
    EXPECT_EQ(through(outline, 3), "<p class=\"empty\">No heading of this note makes an item.</p>")
        << outline;
  }
}

}  // namespace
}  // namespace tamsel::cli
