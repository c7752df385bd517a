// The grammar entry: runs one rule over a text with the recording control and turns the
// recorder into a tree or a `ParseError`.
#include <array>
#include <bit>
#include <optional>

#include "grammar.hpp"
#include "lib.hpp"
#include "line_parser.hpp"
#include "recorder.hpp"

namespace tamsel {
namespace {

namespace pegtl = tao::pegtl;

// Lazy tracking: nothing counts lines or columns while matching.
using Input = pegtl::memory_input<pegtl::tracking_mode::lazy, pegtl::eol::lf_crlf, const char*>;

template <typename Start>
bool match(Input& in, Recorder& rec) {
  return pegtl::parse<Start, pegtl::nothing, RecordingControl>(in, rec);
}

bool match(Rule start, Input& in, Recorder& rec) {
  namespace g = grammar;
  switch (start) {
    case Rule::EOI:
      return match<g::EOI>(in, rec);
    case Rule::paren:
      return match<g::paren>(in, rec);
    case Rule::select_punc:
      return match<g::select_punc>(in, rec);
    case Rule::words:
      return match<g::words>(in, rec);
    case Rule::link_target:
      return match<g::link_target>(in, rec);
    case Rule::plain_link:
      return match<g::plain_link>(in, rec);
    case Rule::link_text:
      return match<g::link_text>(in, rec);
    case Rule::described_link:
      return match<g::described_link>(in, rec);
    case Rule::link:
      return match<g::link>(in, rec);
    case Rule::hashtag_target:
      return match<g::hashtag_target>(in, rec);
    case Rule::hashtag:
      return match<g::hashtag>(in, rec);
    case Rule::text:
      return match<g::text>(in, rec);
    case Rule::heading1:
      return match<g::heading1>(in, rec);
    case Rule::heading2:
      return match<g::heading2>(in, rec);
    case Rule::heading3:
      return match<g::heading3>(in, rec);
    case Rule::heading4:
      return match<g::heading4>(in, rec);
    case Rule::line:
      return match<g::line>(in, rec);
    case Rule::input:
      return match<g::input>(in, rec);
  }
  return false;
}

ParseError failure_of(const Recorder& rec) {
  ParseError error;
  if (!rec.failed) return error;
  error.position = rec.furthest;
  for (std::uint32_t bits = rec.expected; bits != 0; bits &= bits - 1) {
    error.expected.push_back(static_cast<Rule>(std::countr_zero(bits)));
  }
  return error;
}

// Runs the parse into `tree`, whose buffers are reused; on success it holds the marks of
// the top-level nodes in input order.
std::optional<ParseError> run(Rule start, std::string_view text, Tree& tree,
                              std::vector<std::size_t>& open) {
  tree.text = text;
  tree.marks.clear();
  open.clear();
  Input in(text.data(), text.size(), "");
  Recorder rec{text.data(), tree.marks, open};
  if (match(start, in, rec)) return std::nullopt;
  return failure_of(rec);
}

}  // namespace

std::string_view rule_name(Rule rule) noexcept {
  static constexpr std::array<std::string_view, rule_count> names = {
      "EOI",       "paren",          "select_punc", "words",          "link_target", "plain_link",
      "link_text", "described_link", "link",        "hashtag_target", "hashtag",     "text",
      "heading1",  "heading2",       "heading3",    "heading4",       "line",        "input"};
  const auto index = static_cast<std::size_t>(rule);
  return index < names.size() ? names[index] : std::string_view("?");
}

std::vector<ParseNode> ParseNode::children() const {
  std::vector<ParseNode> nodes;
  for (std::size_t i = index_ + 1; i < mark().pair; i = tree_->marks[i].pair + 1) {
    nodes.emplace_back(tree_, i);
  }
  return nodes;
}

std::vector<ParseNode> ParseNode::descendants() const {
  std::vector<ParseNode> nodes;
  for (std::size_t i = index_ + 1; i < mark().pair; ++i) {
    if (tree_->marks[i].opens) nodes.emplace_back(tree_, i);
  }
  return nodes;
}

std::variant<OrgParser::Nodes, ParseError> OrgParser::parse(Rule start, std::string_view text) {
  auto tree = std::make_shared<Tree>();
  std::vector<std::size_t> open;
  if (auto error = run(start, text, *tree, open)) return std::move(*error);
  Nodes top;
  for (std::size_t i = 0; i < tree->marks.size(); i = tree->marks[i].pair + 1) {
    top.emplace_back(tree, i);
  }
  return top;
}

std::variant<ParseNode, ParseError> LineParser::parse(std::string_view line) {
  // The buffers of the previous line's tree are taken over unless a handle into it is
  // still alive somewhere; then that tree is left alone and a new one begins.
  if (tree_ == nullptr || tree_.use_count() != 1) {
    tree_ = std::make_shared<Tree>();
    // Enough for the marks of a line with a few links, so short lines never regrow them.
    tree_->marks.reserve(64);
    open_.reserve(8);
  }
  if (auto error = run(Rule::input, line, *tree_, open_)) return std::move(*error);
  // A line that parses from `input` always begins with a heading node.
  return ParseNode(tree_, 0);
}

std::variant<ParseNode, ParseError> parse(std::string_view line) {
  return LineParser().parse(line);
}

}  // namespace tamsel
