// What a note says to its site beyond its items: the Org lines it is read by (headings of any
// level, their tags, drawers, keywords, links), the IDs of its drawers, the links of its
// other lines, its file tags and whether it is to be published; and which hashtags are tags.
#include "site/note_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/org_lines.hpp"

namespace tamsel::cli {
namespace {

std::vector<std::string> strings(PackedStrings packed) {
  return {packed.begin(), packed.end()};
}

std::vector<std::string> strings(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

struct Said {
  std::vector<std::string> body, ids;
  std::vector<TaggedHeading> tagged;
  bool unpublished;
};

// What `note` says, read in runs of `run` bytes cut at line ends.
Said read_note(std::string_view note, std::size_t run = 1 << 20) {
  NoteReader reader;
  while (!note.empty()) {
    std::size_t end = std::min(note.size(), run);
    end = std::min(note.size(), note.find('\n', end - 1) + 1);
    reader.read(note.substr(0, end));
    note.remove_prefix(end);
  }
  const NoteFacts packed = reader.take();
  const FactsView facts = packed.view();
  Said said{strings(facts.body()), strings(facts.ids()), {}, facts.unpublished()};
  for (const FactsView::Tagged& heading : facts.tagged()) {
    said.tagged.push_back({std::string(heading.text), strings(heading.tags)});
  }
  return said;
}

// A note on the model of an org-roam file: its drawer and keywords before its first heading.
constexpr std::string_view roam_note =
    ":PROPERTIES:\n"
    ":ID:       c84ecd83-aaaa\n"
    ":ROAM_ALIASES: KD\n"
    ":END:\n"
    "#+title: Knowledge Distillation\n"
    "#+filetags: :ml:papers:ml:\n"
    "\n"
    "Based on [[id:0f1e-bbbb][Teachers]] and [[file:other.org][other]], see\n"
    "[[https://arxiv.org/abs/1503.02531][the paper]] and [[./img/fig.png]] [[id:0f1e-bbbb]].\n"
    "* Method :core:\n"
    ":PROPERTIES:\n"
    ":id: 9d2c-cccc\n"
    ":END:\n"
    "Soft targets [[id:77-dddd][T]].\n"
    ":PROPERTIES:\n"  // not right after a heading: no drawer of its
    ":ID: not-an-id\n"
    ":END:\n"
    "**** deep one #x [[../up.org][up]] :deep:\n";

TEST(NoteReader, ReadsWhatAnOrgRoamNoteSays) {
  for (const std::size_t run : {std::size_t{1}, std::size_t{40}, std::size_t{1} << 20}) {
    const Said said = read_note(roam_note, run);
    EXPECT_EQ(said.ids, (std::vector<std::string>{"c84ecd83-aaaa", "9d2c-cccc"})) << run;
    EXPECT_EQ(said.body, (std::vector<std::string>{"id:0f1e-bbbb", "file:other.org",
                                                   "./img/fig.png", "id:77-dddd", "../up.org"}))
        << run;
    ASSERT_EQ(said.tagged.size(), 3u) << run;
    EXPECT_EQ(said.tagged[0], (TaggedHeading{"", {"ml", "papers"}})) << run;
    EXPECT_EQ(said.tagged[1], (TaggedHeading{"Method", {"core"}})) << run;
    EXPECT_EQ(said.tagged[2], (TaggedHeading{"deep one #x up", {"deep"}})) << run;
    EXPECT_FALSE(said.unpublished);
  }
}

TEST(NoteReader, SaysWhetherTheNoteIsToBePublished) {
  struct Case {
    std::string_view note;
    bool unpublished;
  } cases[] = {
      {"#+TAMSEL_PUBLISH: no\n* a\n", true},
      {"#+tamsel_publish:   No  \r\n* a\n", true},
      {"#+TAMSEL_PUBLISH: yes\n* a\n", false},
      {"* a\n#+TAMSEL_PUBLISH: no\n", false},  // a keyword of the file is read before headings
      {"# +TAMSEL_PUBLISH: no\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_note(c.note).unpublished, c.unpublished) << c.note;
}

// A heading's Org tags and its hashtags are one list; a hashtag within a word or an address
// is none, and neither are the words of a heading with no tag.
TEST(NoteReader, GathersOrgTagsAndHashtagsAlike) {
  const Said said = read_note(
      "* Notes on #emacs :emacs:lisp:\n"
      "* see #sec-1 and https://x.org/#frag\n"
      "* (#one) #two, #three. end\n"
      "* time 10:30:00 here\n"
      "* odd :no tags: here\n");
  ASSERT_EQ(said.tagged.size(), 2u);
  EXPECT_EQ(said.tagged[0], (TaggedHeading{"Notes on #emacs", {"emacs", "lisp"}}));
  EXPECT_EQ(said.tagged[1], (TaggedHeading{"(#one) #two, #three. end", {"one", "two", "three"}}));
}

TEST(HashtagOnItsOwn, IsAWordOfItsOwn) {
  struct Case {
    std::string_view text;
    std::size_t hash, length;
    bool alone;
  } cases[] = {
      {"#a", 0, 1, true},    {" #a b", 1, 1, true}, {"x#a", 1, 1, false},  {"#sec-1", 0, 3, false},
      {"#a.", 0, 1, true},   {"#a.b", 0, 1, false}, {"#a. b", 0, 1, true}, {"(#a)", 1, 1, true},
      {"#a/b", 0, 1, false}, {"#a,b", 0, 1, true},  {"/#a", 1, 1, false},  {"\t#a\t", 1, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hashtag_on_its_own(c.text, c.hash, c.length), c.alone) << c.text;
  }
}

TEST(OrgLines, ReadsHeadingsTagsDrawersAndKeywords) {
  EXPECT_EQ(org_level("*** x"), 3u);
  EXPECT_EQ(org_level("*bold*"), 0u);
  EXPECT_EQ(org_level("***"), 0u);
  EXPECT_EQ(org_level(" * x"), 0u);
  EXPECT_TRUE(is_comment_heading("* COMMENT x", 1));
  EXPECT_TRUE(is_comment_heading("** COMMENT", 2));
  EXPECT_FALSE(is_comment_heading("* COMMENTS", 1));
  EXPECT_EQ(strings(heading_tags("* a :x:y_1:@z:")), (std::vector<std::string>{"x", "y_1", "@z"}));
  EXPECT_TRUE(heading_tags("* a :x::y:").empty());
  EXPECT_TRUE(heading_tags("* :x:").empty());  // the heading's only word is its title
  EXPECT_TRUE(heading_tags("* a :x-y:").empty());
  EXPECT_EQ(strings(file_tags(":a:b:")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(strings(file_tags("a  b")), (std::vector<std::string>{"a", "b"}));
  const DrawerLine id = drawer_line("  :Id:   abc  ");
  EXPECT_EQ(id.kind, DrawerLine::property);
  EXPECT_EQ(id.name, "Id");
  EXPECT_EQ(id.value, "abc");
  EXPECT_EQ(drawer_line(":properties:").kind, DrawerLine::begins);
  EXPECT_EQ(drawer_line(":END:").kind, DrawerLine::ends);
  EXPECT_EQ(drawer_line("::").kind, DrawerLine::none);
  std::string_view value;
  EXPECT_TRUE(keyword_value("#+FileTags: :a:", "filetags", value));
  EXPECT_EQ(value, ":a:");
  EXPECT_FALSE(keyword_value("#+filetagsx: a", "filetags", value));
  std::vector<std::string> targets;
  each_link_target("[[a]] [[b][c]] [[]] [[d [[e]] [[f",
                   [&](std::string_view target) { targets.emplace_back(target); });
  EXPECT_EQ(targets, (std::vector<std::string>{"a", "b", "e"}));
}

// However many tags or links a line holds, each is read once, in time that grows with it.
TEST(NoteReader, ReadsEachOnceHoweverMany) {
  std::string note = "#+filetags:";
  for (int i = 0; i < 5000; ++i) note += " t" + std::to_string(i % 100);
  note += "\n";
  for (int i = 0; i < 5000; ++i) note += "[[id:n" + std::to_string(i % 300) + "]] ";
  note += "\n";
  const Said said = read_note(note);
  ASSERT_EQ(said.tagged.size(), 1u);
  EXPECT_EQ(said.tagged[0].tags.size(), 100u);
  EXPECT_EQ(said.body.size(), 300u);
}

}  // namespace
}  // namespace tamsel::cli
