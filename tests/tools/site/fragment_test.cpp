// A site page's outline: what its lines say (links, tags, IDs, items, what makes none), the
// headings left out of it, and its anchors led into the site or made text, the rest byte for
// byte as the converter wrote it, however the converter's output is cut into writes.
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

// Leads links to "x.org" to "X", hashtags to "T-NAME", makes links to "private.org" and
// hashtags within words text, and keeps every other address.
AnchorPlace lead(const ItemAnchor& anchor) {
  if (anchor.kind == ItemAnchor::word_hash) return {AnchorPlace::text, {}};
  if (anchor.kind == ItemAnchor::hashtag) return {AnchorPlace::lead, "T-" + anchor.target};
  if (anchor.target == "x.org") return {AnchorPlace::lead, "X"};
  if (anchor.target == "private.org") return {AnchorPlace::text, {}};
  return {};
}

std::vector<std::string> strings(PackedStrings packed) {
  return {packed.begin(), packed.end()};
}

// The facts as lists, as they were gathered.
NoteDraft unpacked(const NoteFacts& packed) {
  const FactsView facts = packed.view();
  NoteDraft draft;
  draft.items = facts.items();
  draft.dropped = facts.dropped();
  draft.targets = strings(facts.targets());
  draft.body = strings(facts.body());
  draft.ids = strings(facts.ids());
  draft.headings = strings(facts.headings());
  draft.date = facts.date();
  draft.changed = facts.changed();
  draft.content = facts.content();
  draft.unpublished = facts.unpublished();
  draft.copied = facts.copied();
  for (const FactsView::Tagged& heading : facts.tagged()) {
    draft.tagged.push_back({std::string(heading.text), strings(heading.tags)});
  }
  return draft;
}

// The outline through a SiteFragment that leaves out the headings tagged "noexport", the
// converter given the lines kept, and its output written on in pieces of `piece` bytes.
std::string through(std::string_view outline, std::size_t piece, NoteFacts* facts = nullptr) {
  Collected page;
  SiteFragment fragment(page, lead, {"noexport"});
  std::string kept;
  const std::string converted = parse_file(fragment.lines(outline, kept));
  for (std::size_t at = 0; at < converted.size(); at += piece) {
    fragment.write(std::string_view(converted).substr(at, piece));
  }
  fragment.finish();
  if (facts) *facts = fragment.take_facts();
  return page.text;
}

// Anchors led into the site, or made text where they lead nowhere (a link to a note left
// out, a hashtag within a word), every other byte as the converter wrote it.
TEST(SiteFragment, LeadsAnchorsIntoTheSiteAndKeepsEverythingElse) {
  const struct {
    std::string outline, expected;
  } cases[] = {
      {"* a #tag\n"
       "* b [[tag]]\n"                     // a link whose target reads as the hashtag's
       "** #x.org [[x.org][see]] again\n"  // the description of the last link
       "* #one#two y\n"                    // a hashtag within a word: its anchor made text
       "* [[https://x.org/?a=1&b][web]]\n"
       "* plain words\n"
       "*** #dup and #dup\n"  // the same markup twice: two anchors
       "**** too deep #tag\n",
       "<ul><li> a <a href='T-tag'>#tag</a></li>\n"
       "<li> b <a href='tag'>tag</a><ul><li> #x.org <a href='X'>see</a> again</li>\n"
       "</ul><li> #one#two y</li>\n"
       "<li> <a href='https://x.org/?a=1&amp;b'>web</a></li>\n"
       "<li> plain words<ul><li> <a href='T-dup'>#dup</a> and <a href='T-dup'>#dup</a>\n"
       "</li></ul>"},
      {"* see [[private.org][the secret]] now\n"
       "* [[private.org]]\n"
       "* #sec-1 and http://x.org/a#frag\n"
       "* x [[x.org][ok]]\n",
       "<ul><li> see the secret now</li>\n"
       "<li> private.org</li>\n"
       "<li> #sec-1 and http://x.org/a#frag</li>\n"
       "<li> x <a href='X'>ok</a>\n"
       "</li></ul>"},
  };
  for (const auto& [outline, expected] : cases) {
    for (const std::size_t piece : {1, 2, 3, 7, 9, 10, 4096}) {
      EXPECT_EQ(through(outline, piece), expected) << piece << " " << outline;
    }
  }
}

// A heading tagged to be left out goes with every line below it up to the next heading of
// its level or above, as does a COMMENT heading; the lines before it and after stay.
TEST(SiteFragment, LeavesOutHeadingsAndTheirSubtrees) {
  const std::string outline =
      "* one\n"
      "** secret :work:noexport:\n"
      "*** deeper [[x.org]]\n"
      "body [[y.org]]\n"
      "** two\n"
      "* COMMENT draft\n"
      "** inside\n"
      "* COMMENTARY stays\n"
      "* three :noexport:\r\n"
      "* four\n";
  NoteFacts facts;
  EXPECT_EQ(through(outline, 3, &facts),
            "<ul><li> one<ul><li> two</li>\n"
            "</ul><li> COMMENTARY stays</li>\n"
            "<li> four\n"
            "</li></ul>");
  const NoteDraft said = unpacked(facts);
  EXPECT_EQ(said.items, 4u);
  EXPECT_TRUE(said.targets.empty());
  EXPECT_TRUE(said.body.empty());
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
  const NoteDraft said = unpacked(facts);
  EXPECT_EQ(said.items, 4u);
  EXPECT_EQ(said.dropped, 2u);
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
      {7, 3, {}, {}, {}, {}, {}, {}, 0, 0, false, false},
      {1, 0, {"", "a.org"}, {{"", {""}}}, {}, {}, {""}, {}, 0, 0, false, false},
      {2,
       0,
       {std::string(127, 'a'), std::string(128, 'b'), longer},
       {},
       {},
       {},
       {},
       0,
       0,
       0,
       false,
       false},
      {0,
       0,
       {},
       {{long_one, {}}, {"t", {longer, "u"}}, {longer, {std::string(16383, 'y')}}},
       {},
       {},
       {long_one, longer},
       std::int64_t{1} << 40,
       -5,
       0xffffffffffffffffULL,
       false,
       false},
      {1,
       1,
       std::vector<std::string>(300, "same.org"),
       std::vector<TaggedHeading>(200, {"h #t", {"t"}}),
       {},
       {},
       std::vector<std::string>(200, "h"),
       1704450600,
       1704450600,
       42,
       false,
       false},
      {0, 0, {}, {}, {"id:x", longer}, {"a-b-c", std::string(300, 'i')}, {}, {}, 0, 0, true, false},
      {3, 0, {"a.org"}, {{"", {"f"}}}, {}, {"only-id"}, {"A", "B"}, {}, 0, 0, false, true},
  };
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    const NoteFacts packed(drafts[i]);
    EXPECT_EQ(unpacked(packed), drafts[i]) << i;
    EXPECT_EQ(packed.view().targets().size(), drafts[i].targets.size()) << i;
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
