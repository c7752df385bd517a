// The grammar entry: runs one rule over a text with the recording control and turns the
// recorder into a tree or a `ParseError`.
#include "parser.hpp"

#include <optional>

#include "rule_table.hpp"
#include "start_rule.hpp"

namespace tamsel {
namespace {

// Runs the parse into `tree`; on success it holds the marks of the top-level nodes in
// input order.
std::optional<ParseError> run(Rule start, std::string_view text, Tree& tree) {
  tree.text = text;
  LineInput in(text.data(), text.size(), "");
  Recorder rec{text.data(), tree.marks};
  if (match_rule<RecordingControl>(start, in, rec)) return std::nullopt;
  return rec.failures.error();
}

}  // namespace

std::string_view rule_name(Rule rule) noexcept {
  const auto index = static_cast<std::size_t>(rule);
  return index < rule_count ? rule_facts[index].name : std::string_view("?");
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
  if (auto error = run(start, text, *tree)) return std::move(*error);
  Nodes top;
  for (std::size_t i = 0; i < tree->marks.size(); i = tree->marks[i].pair + 1) {
    top.emplace_back(tree, i);
  }
  return top;
}

std::optional<ParseError> OrgParser::failure(Rule start, std::string_view text) {
  LineInput in(text.data(), text.size(), "");
  FailureRecorder rec(text.data());
  if (match_rule<RecordingControl>(start, in, rec)) return std::nullopt;
  return rec.failures.error();
}

std::variant<ParseNode, ParseError> parse(std::string_view line) {
  auto tree = std::make_shared<Tree>();
  if (auto error = run(Rule::input, line, *tree)) return std::move(*error);
  // A line that parses from `input` always begins with a heading node.
  return ParseNode(std::move(tree), 0);
}

}  // namespace tamsel
