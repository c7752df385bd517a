// The converter library: outline text in, HTML list fragment out. This is its chief header:
// with the three it includes at its end (check.hpp, line_reader.hpp, text.hpp) it is all a
// user of the library needs. The folders below src/ hold what is private to the library:
//
//   tree/     the grammar `OrgParser` and the tree path: a line parsed on its own into a
//             tree of `ParseNode`s (`OrgParser::parse`, `parse`), the failure of a parse,
//             and --check's findings. It reads a line as the rules do, node by node.
//   onepass/  the one-pass converter behind `parse_file` and `OutlineStream`: byte classes
//             read off the grammar, vector scanning, and a line recognizer that decides what
//             the grammar decides without building a tree.
//   html/     what both paths write with: the item renderer (`html` walks a tree into it,
//             the converter its recognizer's views), the percent-encoder and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// The inner HTML of the list item for a heading node.
std::string html(const ParseNode& heading);

// The whole outline as an HTML fragment of nested lists. Never fails but for want of memory.
std::string parse_file(std::string_view text);

// Storage for the converter's output: one block, filled from the front, that the converter
// asks to make room when it is full. A caller with storage of its own implements `grow` and
// has the output written straight into it: the extension module, for one, writes a large
// output into the Python string it returns. A caller that passes the output on, to a file
// or a pipe, implements `drain` as well, and the output never needs more than the block.
class Buffer {
 public:
  char* data() const noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Makes room for at least `wanted` bytes, keeping the first `used`; sets `data()` and
  // `capacity()`. Throws if it cannot (std::bad_alloc when memory is short).
  virtual void grow(std::size_t used, std::size_t wanted) = 0;

  // Called when the block is full, before `grow`: may pass on the first `used` bytes and
  // returns how many of them stay at the front of the block. A buffer that collects the
  // output keeps them all.
  virtual std::size_t drain(std::size_t used) { return used; }

 protected:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() = default;

  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// Where a buffer that passes its output on sends it, in order: a file, a pipe, a string.
class Sink {
 public:
  virtual void write(std::string_view bytes) = 0;

 protected:
  Sink() = default;
  Sink(const Sink&) = default;
  Sink& operator=(const Sink&) = default;
  ~Sink() = default;
};

// A buffer on the C++ heap. Large blocks are grown by the allocator's realloc, which moves
// pages rather than bytes, so growing never needs the old and the new block at once. It
// collects the output, or, given a sink, passes it on to the sink whenever the block is full
// (and `OutlineStream::finish` at the end), so that an output of any size goes through a
// block of `capacity`.
class HeapBuffer final : public Buffer {
 public:
  explicit HeapBuffer(std::size_t capacity, Sink* sink = nullptr);
  ~HeapBuffer();
  void grow(std::size_t used, std::size_t wanted) override;
  std::size_t drain(std::size_t used) override;

 private:
  Sink* sink_;
};

// Converts `text` into `out` from its first byte on and returns the number of bytes written,
// those `out` has passed on included. The output is always ASCII.
std::size_t parse_file(std::string_view text, Buffer& out);

// An outline converted as it arrives, a run of whole lines at a time: into `out` go, piece
// by piece, the bytes `parse_file` writes for the text of all the runs together. Nothing is
// kept from one run to the next but the nesting level, so a text of any length converts
// with no more memory than its runs take.
class OutlineStream {
 public:
  // Writes the fragment's opening.
  explicit OutlineStream(Buffer& out);

  // Converts `lines`: whole lines, each ended by its LF, but for the text's last line, which
  // may end without one and is then the last run.
  void add(std::string_view lines);

  // Writes the fragment's closing, and drains `out` of it all; returns how many bytes `out`
  // still holds at its front: none for a buffer that passes its output on, all of it for one
  // that collects.
  std::size_t finish();

 private:
  // Runs `write` with a writer that goes on where the stream left off.
  template <typename Write>
  void resume(const char* input_end, Write&& write);

  Buffer& out_;
  std::size_t held_ = 0;       // bytes at the front of `out_`
  std::size_t passed_on_ = 0;  // bytes `out_` has drained
  std::size_t level_ = 0;      // of the item written last; 0 before the first
};

// A capacity to start the output with: half as much again as the input, more than outlines
// of headings of ordinary length need, so the output rarely has to grow. Space reserved but
// never written costs address space, not memory.
constexpr std::size_t likely_output_size(std::size_t input_size) noexcept {
  return input_size + input_size / 2 + 64;
}

}  // namespace tamsel

#include "check.hpp"
#include "line_reader.hpp"
#include "text.hpp"
