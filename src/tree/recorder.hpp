// Records the parse tree and the failure record while PEGTL matches, or the failure record
// alone.
//
// The marks go into one flat buffer (see `Mark`), so a parse allocates per line, not per
// node. A node-producing rule pushes its start mark when it begins, which is also where its
// start offset is read: PEGTL may report a failure before it rewinds the input.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include <tao/pegtl.hpp>

#include "grammar.hpp"

namespace tamsel {

// The failure record: the furthest start of a failed node-producing rule, and a bit per rule
// that failed there (bit n for `Rule` value n, so reading the bits upwards sorts them).
class Failures {
 public:
  void note(Rule rule, std::size_t at) noexcept {
    const auto bit = std::uint32_t{1} << static_cast<unsigned>(rule);
    if (!failed_ || at > furthest_) {
      failed_ = true;
      furthest_ = at;
      expected_ = bit;
    } else if (at == furthest_) {
      expected_ |= bit;
    }
  }

  // The failure record as the parse's error.
  ParseError error() const {
    ParseError error;
    if (!failed_) return error;
    error.position = furthest_;
    for (std::uint32_t bits = expected_; bits != 0; bits &= bits - 1) {
      error.expected.push_back(static_cast<Rule>(std::countr_zero(bits)));
    }
    return error;
  }

 private:
  bool failed_ = false;
  std::size_t furthest_ = 0;
  std::uint32_t expected_ = 0;
};

// Records the tree and the failure record.
struct Recorder {
  Recorder(const char* text, std::vector<Mark>& marks_buffer) noexcept
      : begin(text), marks(marks_buffer) {}

  const char* begin;
  std::vector<Mark>& marks;

  // Start marks of the node-producing rules still running. No rule of the grammar calls
  // itself, directly or through others, so no more can run at once than there are rules.
  // Left uninitialised: an entry is always written before it is read, and clearing it for
  // every line costs more than parsing a short one.
  std::array<std::size_t, rule_count> open;
  std::size_t depth = 0;
  Failures failures;

  void begin_node(Rule rule, const char* at) {
    open[depth++] = marks.size();
    marks.emplace_back(static_cast<std::size_t>(at - begin), std::size_t{0}, rule, true);
  }

  void end_node(const char* at) {
    const std::size_t start = open[--depth];
    marks[start].pair = marks.size();
    marks.emplace_back(static_cast<std::size_t>(at - begin), start, marks[start].rule, false);
  }

  // A failed attempt leaves nothing behind: its own mark and every mark its children made
  // are dropped. Silent rules need no such care, since none of them can fail after a node
  // inside it succeeded except `input`, whose failure ends the parse.
  void drop_node(Rule rule) noexcept {
    const std::size_t start = open[--depth];
    const std::size_t offset = marks[start].offset;
    marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(start), marks.end());
    failures.note(rule, offset);
  }
};

// Records the failure record alone, for a parse whose tree is not wanted: it costs no memory
// however long the text.
struct FailureRecorder {
  explicit FailureRecorder(const char* text) noexcept : begin(text) {}

  const char* begin;
  // Where the node-producing rules still running began (see `Recorder::open`).
  std::array<std::size_t, rule_count> open;
  std::size_t depth = 0;
  Failures failures;

  void begin_node(Rule, const char* at) noexcept {
    open[depth++] = static_cast<std::size_t>(at - begin);
  }
  void end_node(const char*) noexcept { --depth; }
  void drop_node(Rule rule) noexcept { failures.note(rule, open[--depth]); }
};

// Grammar rules that record a node of their own; PEGTL's building blocks and the silent
// rules do not.
template <typename R>
concept NodeRule = requires { requires R::records; };

// Tells a `Recorder` or a `FailureRecorder` where each node-producing rule begins, succeeds
// or fails.
template <typename R>
struct RecordingControl : tao::pegtl::normal<R> {
  template <typename Input, typename Record>
  static void start(const Input& in, Record& rec) {
    if constexpr (NodeRule<R>) rec.begin_node(R::kind, in.current());
  }

  template <typename Input, typename Record>
  static void success(const Input& in, Record& rec) {
    if constexpr (NodeRule<R>) rec.end_node(in.current());
  }

  template <typename Input, typename Record>
  static void failure(const Input&, Record& rec) noexcept {
    if constexpr (NodeRule<R>) rec.drop_node(R::kind);
  }
};

}  // namespace tamsel
