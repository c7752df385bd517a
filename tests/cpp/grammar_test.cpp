/*
 * Turns the outcome of a parse into one string and compares it with a table row, so that a single
 * comparison covers the verdict, the tree and each node's text, or the error's offset and the
 * rules expected there. A row names a start rule and an input; `run` parses it and passes nodes to
 * `shape` or an error to `describe`. Broken links and hashtags go through `parse` instead, with
 * only the failure checked. The last tests read node handles directly: their order, their offsets
 * and their hold on the tree. Matched text is a view into the input, so the input string has to
 * outlive the nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib.hpp"

namespace tamsel {
namespace {

// A tree written out as rule"matched"{children}, top-level nodes separated by spaces, so a
// table row states the whole shape and every span of a parse at once.
std::string shape(const ParseNode& node) {
  // Parent first, then its children by recursion: "*a" becomes heading1"*a"{text"a"}. The matched
  // text goes in unescaped, so a quote in the input stands bare between the quotes of the output.
  std::string out(rule_name(node.rule()));
  out += '"';
  out += node.matched_text();
  out += '"';
  const auto children = node.children();
  // A leaf gets no braces, so the end of input prints as EOI"" and not EOI""{}.
  if (!children.empty()) {
    out += '{';
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (i != 0) out += ' ';
      out += shape(children[i]);
    }
    out += '}';
  }
  return out;
}

// The position is a byte offset from zero, and the rules keep the order the parser lists them in,
// so a mere reordering there changes the string. For "*" the result is "error@1 plain_link
// described_link hashtag text", where 1 is the end of the input. With no expected rules only the
// offset is left, as in "error@0" for `paren` on "x".
std::string describe(const ParseError& error) {
  std::string out = "error@" + std::to_string(error.position);
  for (Rule rule : error.expected) {
    out += ' ';
    out += rule_name(rule);
  }
  return out;
}

// Success does not mean that the whole text was used: `text` on "ab!" gives "ok: text"ab"" and
// ignores the rest. Only a rule that itself asks for the end, as `input` does, shows an EOI node.
// The nodes are written out before returning, so the result no longer depends on `text`.
std::string run(Rule start, std::string_view text) {
  auto result = OrgParser::parse(start, text);
  // `get_if` gives null when the result is not an error, so the `std::get` below is reached only
  // after a parse that succeeded.
  if (auto* error = std::get_if<ParseError>(&result)) return describe(*error);
  // Each node brings its own leading space, so a rule that succeeds without nodes yields exactly
  // "ok:".
  std::string out = "ok:";
  for (const auto& node : std::get<OrgParser::Nodes>(result)) out += ' ' + shape(node);
  return out;
}

struct Case {
  Rule start;
  // Owned by the row, so the views taken by the parse stay valid while the test runs.
  std::string text;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Case`;
// without it a failing row would be shown as a dump of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << rule_name(c.start) << " on \"" << c.text << '"';
}

// Holds no state; it ties `Case` to the test body, which each table below then runs once per row.
class RuleTest : public testing::TestWithParam<Case> {};

TEST_P(RuleTest, GivesTreeOrError) {
  const Case& c = GetParam();
  // An error string holds just an offset and rule names, so the message adds the rule and input
  // that led to it.
  EXPECT_EQ(run(c.start, c.text), c.expected) << rule_name(c.start) << " on \"" << c.text << '"';
}

// Each rule started on its own; silent rules succeed with no nodes at all.
INSTANTIATE_TEST_SUITE_P(
    SingleRules, RuleTest,
    testing::Values(
        Case{Rule::EOI, "", "ok: EOI\"\""}, Case{Rule::EOI, "x", "error@0 EOI"},
        Case{Rule::paren, "(x", "ok:"}, Case{Rule::paren, ")", "ok:"},
        Case{Rule::paren, "x", "error@0"}, Case{Rule::select_punc, " ", "ok:"},
        Case{Rule::select_punc, "+", "ok:"}, Case{Rule::select_punc, "!", "error@0"},
        Case{Rule::select_punc, "", "error@0"}, Case{Rule::words, "ab, cd", "ok:"},
        Case{Rule::words, "#", "error@0"}, Case{Rule::words, "\xC3\xA9", "error@0"},
        Case{Rule::text, "ab, cd", "ok: text\"ab, cd\""}, Case{Rule::text, "ab!", "ok: text\"ab\""},
        Case{Rule::text, "ab#c", "ok: text\"ab\""},
        Case{Rule::text, "#a#b c",
             "ok: text\"#a#b\"{hashtag\"#a\"{hashtag_target\"a\"} "
             "hashtag\"#b\"{hashtag_target\"b\"}}"},
        Case{Rule::link_target, "a b]]", "ok: link_target\"a b\""},
        Case{Rule::link_text, "Q&A?", "ok: link_text\"Q&A?\""},
        Case{Rule::link, "[[a]]", "ok: plain_link\"[[a]]\"{link_target\"a\"}"},
        Case{Rule::link, "[[a b][c d]]",
             "ok: described_link\"[[a b][c d]]\"{link_target\"a b\" link_text\"c d\"}"},
        Case{Rule::link, "[[ a  b ]]", "ok: plain_link\"[[ a  b ]]\"{link_target\" a  b \"}"},
        Case{Rule::link, "[[Q&A?]]", "ok: plain_link\"[[Q&A?]]\"{link_target\"Q&A?\"}"},
        Case{Rule::link, "[[:'\",/.-()&=%?_+ ]]",
             "ok: plain_link\"[[:'\",/.-()&=%?_+ ]]\"{link_target\":'\",/.-()&=%?_+ \"}"},
        Case{Rule::plain_link, "[[a][b]]", "error@0 plain_link"},
        Case{Rule::described_link, "[[a]]", "error@0 described_link"},
        Case{Rule::hashtag, "#Tag42", "ok: hashtag\"#Tag42\"{hashtag_target\"Tag42\"}"},
        Case{Rule::hashtag, "#to-do", "ok: hashtag\"#to\"{hashtag_target\"to\"}"},
        Case{Rule::hashtag, "#2024", "ok: hashtag\"#2024\"{hashtag_target\"2024\"}"},
        Case{Rule::hashtag, "#_a", "error@1 hashtag_target"},
        Case{Rule::hashtag_target, "\xC3\xA9", "error@0 hashtag_target"},
        Case{Rule::heading2, "** x", "ok: heading2\"** x\"{text\" x\"}"},
        Case{Rule::line, "*a", "ok: heading1\"*a\"{text\"a\"}"}));

// Whole lines from `input`: headings, several headings on a line, and the runs of `text`.
INSTANTIATE_TEST_SUITE_P(
    Lines, RuleTest,
    testing::Values(
        Case{Rule::input, "* x", "ok: heading1\"* x\"{text\" x\"} EOI\"\""},
        Case{Rule::input, "*x", "ok: heading1\"*x\"{text\"x\"} EOI\"\""},
        Case{Rule::input, "** x", "ok: heading2\"** x\"{text\" x\"} EOI\"\""},
        Case{Rule::input, "*** x", "ok: heading3\"*** x\"{text\" x\"} EOI\"\""},
        Case{Rule::input, "**** x", "ok: heading4\"**** x\"{text\" x\"} EOI\"\""},
        Case{Rule::input, "* ", "ok: heading1\"* \"{text\" \"} EOI\"\""},
        Case{Rule::input, "*  x  ", "ok: heading1\"*  x  \"{text\"  x  \"} EOI\"\""},
        Case{Rule::input, "* Plan B: (final) 50% done? a+b=c_d 'x', y/z.",
             "ok: heading1\"* Plan B: (final) 50% done? a+b=c_d 'x', y/z.\"{text\" Plan B: "
             "(final) 50% done? a+b=c_d 'x', y/z.\"} EOI\"\""},
        Case{Rule::input, "* a * b",
             "ok: heading1\"* a \"{text\" a \"} heading1\"* b\"{text\" b\"} EOI\"\""},
        Case{Rule::input, "*a**b",
             "ok: heading1\"*a\"{text\"a\"} heading2\"**b\"{text\"b\"} EOI\"\""},
        Case{Rule::input, "* foo [[a][b]] bar",
             "ok: heading1\"* foo [[a][b]] bar\"{text\" foo \" text\"[[a][b]]\"{described_link"
             "\"[[a][b]]\"{link_target\"a\" link_text\"b\"}} text\" bar\"} EOI\"\""},
        Case{Rule::input, "*[[a]][[b][c]]",
             "ok: heading1\"*[[a]][[b][c]]\"{text\"[[a]][[b][c]]\"{plain_link\"[[a]]\"{link_target"
             "\"a\"} described_link\"[[b][c]]\"{link_target\"b\" link_text\"c\"}}} EOI\"\""},
        Case{Rule::input, "*[[a]] [[b]]",
             "ok: heading1\"*[[a]] [[b]]\"{text\"[[a]]\"{plain_link\"[[a]]\"{link_target\"a\"}} "
             "text\" \" text\"[[b]]\"{plain_link\"[[b]]\"{link_target\"b\"}}} EOI\"\""},
        Case{Rule::input, "* x #one#two y",
             "ok: heading1\"* x #one#two y\"{text\" x \" text\"#one#two\"{hashtag\"#one\"{"
             "hashtag_target\"one\"} hashtag\"#two\"{hashtag_target\"two\"}} text\" y\"} EOI\"\""},
        Case{Rule::input, "*#tag-1",
             "ok: heading1\"*#tag-1\"{text\"#tag\"{hashtag\"#tag\"{hashtag_target\"tag\"}} "
             "text\"-1\"} EOI\"\""},
        Case{Rule::input, "* a#b",
             "ok: heading1\"* a#b\"{text\" a\" text\"#b\"{hashtag\"#b\"{hashtag_target\"b\"}}} "
             "EOI\"\""}));

// Lines that must be rejected, with where the parse stopped and what it wanted there.
INSTANTIATE_TEST_SUITE_P(
    RejectedLines, RuleTest,
    testing::Values(
        Case{Rule::input, "", "error@0 heading1 heading2 heading3 heading4"},
        Case{Rule::input, "x", "error@0 heading1 heading2 heading3 heading4"},
        Case{Rule::input, " * x", "error@0 heading1 heading2 heading3 heading4"},
        Case{Rule::input, "*", "error@1 plain_link described_link hashtag text"},
        Case{Rule::input, "**", "error@2 plain_link described_link hashtag text"},
        Case{Rule::input, "****", "error@4 plain_link described_link hashtag text"},
        Case{Rule::input, "***** x", "error@4 plain_link described_link hashtag text"},
        Case{Rule::input, "* x!",
             "error@3 EOI plain_link described_link hashtag text heading1 heading2 heading3 "
             "heading4"},
        Case{Rule::input, "* a *", "error@5 plain_link described_link hashtag text"},
        Case{Rule::input, "* \xC3\xA9",
             "error@2 EOI plain_link described_link hashtag text heading1 heading2 heading3 "
             "heading4"},
        Case{Rule::input, "* a\tb",
             "error@3 EOI plain_link described_link hashtag text heading1 heading2 heading3 "
             "heading4"},
        Case{Rule::input, "* x\r",
             "error@3 EOI plain_link described_link hashtag text heading1 heading2 heading3 "
             "heading4"},
        Case{Rule::input, "* a # b", "error@5 hashtag_target"}));

// Lines rejected for their links and hashtags: only the verdict matters here.
class RejectedMarkupTest : public testing::TestWithParam<std::string> {};

TEST_P(RejectedMarkupTest, LineFails) {
  EXPECT_TRUE(std::holds_alternative<ParseError>(parse(GetParam()))) << GetParam();
}

// Several rows sit one character from accepted input: "* [[a]]]" is a complete link with a stray
// "]" after it, and "* a#_b" differs from the valid "* a#b" by an underscore, which cannot begin a
// hashtag target.
INSTANTIATE_TEST_SUITE_P(BrokenMarkup, RejectedMarkupTest,
                         testing::Values("* Hello!", "* a; b", "* caf\xC3\xA9", "* a [b] c",
                                         "* a ] b", "* a [[b", "* [[]]", "* [[a][]]", "* [[a]",
                                         "* [[a#b]]", "* [[a][b][c]]", "* [[[a]]", "* [[\xC3\xA9]]",
                                         "* [[a]]]", "* ##a", "* a#", "* a#_b", "* [[a\tb]]"));

// The heading itself is not among its descendants. The second `text` and its `plain_link` share
// the span 2-7, so only their order shows that a parent comes before its child.
TEST(ParseNode, DescendantsArePreOrder) {
  const std::string line = "* [[a]] b";
  auto result = parse(line);
  // Stops the test here on a rejected line, since the `std::get` below would throw.
  ASSERT_TRUE(std::holds_alternative<ParseNode>(result));
  const auto& heading = std::get<ParseNode>(result);
  std::vector<std::string> seen;
  for (const auto& node : heading.descendants()) {
    // The end offset is one past the last byte: 2-7 covers the five bytes of "[[a]]".
    seen.push_back(std::string(rule_name(node.rule())) + ":" + std::string(node.matched_text()) +
                   "@" + std::to_string(node.start()) + "-" + std::to_string(node.end()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"text: @1-2", "text:[[a]]@2-7", "plain_link:[[a]]@2-7",
                                            "link_target:a@4-5", "text: b@7-9"}));
}

TEST(ParseNode, ParseReturnsFirstHeadingOfTheLine) {
  const std::string line = "* a * b";
  auto result = parse(line);
  ASSERT_TRUE(std::holds_alternative<ParseNode>(result));
  const auto& heading = std::get<ParseNode>(result);
  EXPECT_EQ(heading.rule(), Rule::heading1);
  EXPECT_EQ(heading.start(), 0u);
  // The space before the second star still belongs to the first heading, which takes bytes 0 to 3.
  EXPECT_EQ(heading.end(), 4u);
  EXPECT_EQ(heading.matched_text(), "* a ");
}

TEST(ParseNode, HandlesOutliveTheirParseAndShareTheTree) {
  const std::string line = "* x [[t][d]]";
  // The node list dies when the lambda returns, leaving this one handle to keep what it needs of
  // the tree. `line` is declared outside because the matched text points into it.
  ParseNode target = [&] {
    auto nodes = std::get<OrgParser::Nodes>(OrgParser::parse(Rule::input, line));
    // Descendants 0 and 1 are the texts " x " and "[[t][d]]", 2 is the `described_link`, and its
    // first child is the target.
    return nodes.front().descendants().at(2).children().at(0);
  }();
  EXPECT_EQ(target.rule(), Rule::link_target);
  EXPECT_EQ(target.matched_text(), "t");
  // Both sides are `const char*`, so addresses are compared, not contents; "t" is at offset 6 of
  // the line.
  EXPECT_EQ(target.matched_text().data(), line.data() + 6) << "a view, not a copy";
}

// A link run tries one more link after the last and fails after recording a target; the
// failed attempt must leave nothing behind in the tree.
TEST(ParseNode, FailedAttemptLeavesNoTrace) {
  // The second link reads "[[" and the target "b", then finds a single "]" and fails. The text
  // must end at offset 5, with neither that target nor a half-built link beside the first.
  EXPECT_EQ(run(Rule::text, "[[a]][[b]"),
            "ok: text\"[[a]]\"{plain_link\"[[a]]\"{link_target\"a\"}}");
  // Plain and described links open alike, so the one accepted must appear once, with a single
  // target.
  EXPECT_EQ(run(Rule::link, "[[a]]"), "ok: plain_link\"[[a]]\"{link_target\"a\"}");
}

}  // namespace
}  // namespace tamsel
