// The grammar from every start rule: the first byte picks the rule, the rest is the text.
// Checks the shape of every tree and of every failure, holds the renderer to the reference
// on every node parsed, and the converter's line recognizer and renderer to the reference on
// every line parsed from `input`.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness/recognized.hpp"
#include "harness/reference.hpp"
#include "invariants.hpp"
#include "tree/rule_table.hpp"

namespace {

using tamsel::ParseNode;
using tamsel::Rule;
using tamsel::fuzz::require;

// Both trees and failure lists are held to this one fact from the rule table, so a rule that
// records nothing may turn up in neither.
bool records_nodes(Rule rule) {
  return tamsel::facts_of(rule).records;
}

// Checks spans below `node` and that `descendants` is the pre-order of `children`;
// appends that pre-order to `order`.
void check_node(const ParseNode& node, std::string_view text, std::vector<ParseNode>& order) {
  require(records_nodes(node.rule()), "only node-producing rules appear in a tree");
  require(node.start() <= node.end() && node.end() <= text.size(), "span lies in the text");
  // The equality works both ways: an empty span under any other rule fails, and so does an EOI
  // that covers text.
  require((node.start() == node.end()) == (node.rule() == Rule::EOI), "only EOI is empty");
  // Compares addresses, not bytes, so a copy with equal contents would fail.
  require(node.matched_text().data() == text.data() + node.start(), "matched text is a view");
  // Starting from the parent's own start makes the first sibling check also prove that no child
  // begins before its parent. Gaps between siblings are allowed.
  std::size_t previous_end = node.start();
  for (const auto& child : node.children()) {
    require(child.start() >= previous_end, "siblings are ordered and do not overlap");
    require(child.end() <= node.end(), "a child lies within its parent");
    previous_end = child.end();
    // Appending before recursing gives the pre-order: a child, then all below it, then its next
    // sibling. The node passed in is not appended itself.
    order.push_back(child);
    check_node(child, text, order);
  }
}

void check_tree(const std::vector<ParseNode>& top, std::string_view text, Rule start) {
  std::size_t previous_end = 0;
  for (const auto& node : top) {
    require(node.start() >= previous_end, "top-level nodes are ordered and do not overlap");
    previous_end = node.end();
    std::vector<ParseNode> order;
    check_node(node, text, order);
    const auto descendants = node.descendants();
    // Must come before the loop, which indexes `descendants` by the length of `order`; a mismatch
    // aborts here instead of reading past the end.
    require(descendants.size() == order.size(), "descendants count matches the children walk");
    for (std::size_t i = 0; i < order.size(); ++i) {
      require(descendants[i].start() == order[i].start() &&
                  descendants[i].rule() == order[i].rule() &&
                  descendants[i].end() == order[i].end(),
              "descendants are the pre-order of children");
    }
  }
  if (start == Rule::input) {
    // Also guards the `top.back()` below, which needs a non-empty vector.
    require(top.size() >= 2, "a line holds a heading and EOI");
    require(top.back().rule() == Rule::EOI && top.back().start() == text.size(),
            "EOI ends the line");
    for (std::size_t i = 0; i + 1 < top.size(); ++i) {
      const auto r = top[i].rule();
      require(
          r == Rule::heading1 || r == Rule::heading2 || r == Rule::heading3 || r == Rule::heading4,
          "a line is headings then EOI");
    }
  }
}

void check_error(const tamsel::ParseError& error, std::string_view text) {
  require(error.position <= text.size(), "failure position lies in the text");
  for (std::size_t i = 0; i < error.expected.size(); ++i) {
    require(records_nodes(error.expected[i]), "only node-producing rules are expected");
    // The strict comparison rejects duplicates as well as disorder, and `i == 0` short-circuits
    // before `i - 1` could wrap.
    require(i == 0 || error.expected[i - 1] < error.expected[i],
            "expected rules ascend, once each");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The rule byte is required, but the text may be empty: an input of one byte parses "" from the
  // chosen rule.
  if (size == 0) return 0;
  const auto start = static_cast<Rule>(data[0] % tamsel::rule_count);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto result = tamsel::OrgParser::parse(start, text);
  // Done before the result is examined, so lines the grammar rejects are compared too, and both
  // sides must then say "rejected".
  if (start == Rule::input) {
    require(tamsel::recognized_item(text) == tamsel::reference::line_item(text),
            "the line recognizer agrees with the tree on acceptance, level and item");
  }
  if (const auto* error = std::get_if<tamsel::ParseError>(&result)) {
    check_error(*error, text);
    return 0;
  }
  const auto& top = std::get<tamsel::OrgParser::Nodes>(result);
  check_tree(top, text, start);
  for (const auto& node : top) {
    const auto html = tamsel::html(node);
    // Without the cast, bytes from 0x80 up would be negative where `char` is signed and would
    // pass.
    for (const char c : html) require(static_cast<unsigned char>(c) < 0x80, "item html is ASCII");
    require(html == tamsel::reference::item(node), "the renderer writes what the reference writes");
  }
  return 0;
}
