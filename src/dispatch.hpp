// Running the grammar from a start rule named by its `Rule` value.
#pragma once

#include <tao/pegtl.hpp>

#include "grammar.hpp"
#include "recorder.hpp"

namespace tamsel {

// Lazy tracking: nothing counts lines or columns while matching.
using Input = tao::pegtl::memory_input<tao::pegtl::tracking_mode::lazy, tao::pegtl::eol::lf_crlf,
                                       const char*>;

// Turns a rule chosen at run time into the grammar type that PEGTL needs at compile time, so each
// Control and Record pair instantiates every rule here. The action is `nothing`: what a match
// leaves behind comes through Control, which is handed `rec`. True means that the rule matched at
// the current position, not that the input was used up: `text` on "ab#c" takes "ab", returns true
// and leaves "#c".
template <template <typename...> class Control, typename Record>
bool match_rule(Rule start, Input& in, Record& rec) {
  namespace g = grammar;
  using tao::pegtl::nothing;
  using tao::pegtl::parse;
  switch (start) {
    case Rule::EOI:
      return parse<g::EOI, nothing, Control>(in, rec);
    case Rule::paren:
      return parse<g::paren, nothing, Control>(in, rec);
    case Rule::select_punc:
      return parse<g::select_punc, nothing, Control>(in, rec);
    case Rule::words:
      return parse<g::words, nothing, Control>(in, rec);
    case Rule::link_target:
      return parse<g::link_target, nothing, Control>(in, rec);
    case Rule::plain_link:
      return parse<g::plain_link, nothing, Control>(in, rec);
    case Rule::link_text:
      return parse<g::link_text, nothing, Control>(in, rec);
    case Rule::described_link:
      return parse<g::described_link, nothing, Control>(in, rec);
    case Rule::link:
      return parse<g::link, nothing, Control>(in, rec);
    case Rule::hashtag_target:
      return parse<g::hashtag_target, nothing, Control>(in, rec);
    case Rule::hashtag:
      return parse<g::hashtag, nothing, Control>(in, rec);
    case Rule::text:
      return parse<g::text, nothing, Control>(in, rec);
    // One star must be followed by text, which cannot begin with a star, so heading1 fails on
    // "**a" and heading2 takes it.
    case Rule::heading1:
      return parse<g::heading1, nothing, Control>(in, rec);
    case Rule::heading2:
      return parse<g::heading2, nothing, Control>(in, rec);
    case Rule::heading3:
      return parse<g::heading3, nothing, Control>(in, rec);
    case Rule::heading4:
      return parse<g::heading4, nothing, Control>(in, rec);
    case Rule::line:
      return parse<g::line, nothing, Control>(in, rec);
    // Matches only from the very beginning of `in` through to its end, as it is bounded by bof and
    // EOI.
    case Rule::input:
      return parse<g::input, nothing, Control>(in, rec);
  }
  // Reached only by a value outside the cases above; `in` and `rec` are then untouched.
  return false;
}

}  // namespace tamsel
