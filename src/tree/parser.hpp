// The grammar's rules and the tree path: a line parsed on its own into a tree of
// `ParseNode`s, or why it failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace tamsel {

// The grammar's rule kinds, in grammar order. The values are part of the interface:
// lists of expected rules are sorted by them.
enum class Rule : std::uint8_t {
  EOI = 0,
  paren = 1,
  select_punc = 2,
  words = 3,
  link_target = 4,
  plain_link = 5,
  link_text = 6,
  described_link = 7,
  link = 8,
  hashtag_target = 9,
  hashtag = 10,
  text = 11,
  heading1 = 12,
  heading2 = 13,
  heading3 = 14,
  heading4 = 15,
  line = 16,
  input = 17,
};

inline constexpr std::size_t rule_count = 18;

// The most stars a heading has (`heading4`); more make no heading at all.
inline constexpr int deepest_heading = 4;
// The deepest heading that becomes a list item; a heading below it is accepted but not listed.
inline constexpr int deepest_item = 3;

// The name of a rule as the grammar spells it, for messages and test output.
std::string_view rule_name(Rule rule) noexcept;

// One parse's tree, stored flat: a start mark per node in input order, each holding the
// index of the node's end mark, so the marks of a node's descendants lie between its two.
struct Mark {
  Mark(std::size_t at, std::size_t paired, Rule kind, bool is_start) noexcept
      : offset(at), pair(paired), rule(kind), opens(is_start) {}

  std::size_t offset;  // the node's start (start mark) or end (end mark), in bytes
  std::size_t pair;    // start mark: index of its end mark; end mark: index of its start mark
  Rule rule;
  bool opens;
};

struct Tree {
  std::vector<Mark> marks;
  std::string_view text;
};

// A handle to one node. Copies share the tree; the parsed text itself is not copied, so
// the caller keeps it alive while any handle is in use.
class ParseNode {
 public:
  ParseNode(std::shared_ptr<const Tree> tree, std::size_t index) noexcept
      : tree_(std::move(tree)), index_(index) {}

  Rule rule() const noexcept { return mark().rule; }
  std::size_t start() const noexcept { return mark().offset; }
  std::size_t end() const noexcept { return tree_->marks[mark().pair].offset; }
  std::string_view matched_text() const noexcept {
    return tree_->text.substr(start(), end() - start());
  }

  // The nodes directly below this one, in input order.
  std::vector<ParseNode> children() const;
  // Every node below this one in pre-order, this one excluded.
  std::vector<ParseNode> descendants() const;

  // Visits the descendants in pre-order without making handles: the renderer's hot path.
  template <typename Visit>
  void each_descendant(Visit&& visit) const {
    const auto& marks = tree_->marks;
    for (std::size_t i = index_ + 1; i < mark().pair; ++i) {
      const Mark& m = marks[i];
      if (m.opens) visit(m.rule, tree_->text.substr(m.offset, marks[m.pair].offset - m.offset));
    }
  }

 private:
  const Mark& mark() const noexcept { return tree_->marks[index_]; }

  std::shared_ptr<const Tree> tree_;
  std::size_t index_;
};

// Why a parse failed: the furthest offset at which a node-producing rule began and then
// failed, and the node-producing rules that failed there (ascending, each once). A parse
// that failed before any node-producing rule did reports offset 0 and no rules.
struct ParseError {
  std::size_t position = 0;
  std::vector<Rule> expected;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

class OrgParser {
 public:
  using Nodes = std::vector<ParseNode>;

  // Matches `start` once at the beginning of `text`. Only `input` demands that the whole
  // text be consumed. Returns the top-level nodes in input order, or why it failed.
  static std::variant<Nodes, ParseError> parse(Rule start, std::string_view text);

  // Why `text` does not parse from `start`, the `ParseError` that `parse` returns, found
  // without recording a tree, so that it costs no memory however long the text; nothing if
  // it parses.
  static std::optional<ParseError> failure(Rule start, std::string_view text);
};

// Parses one line (without its terminator) from `input`: the line's first heading node.
std::variant<ParseNode, ParseError> parse(std::string_view line);

}  // namespace tamsel
