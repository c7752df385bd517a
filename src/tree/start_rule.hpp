// Running the grammar from a start rule named by its `Rule` value.
#pragma once

#include <tao/pegtl.hpp>

#include "grammar.hpp"
#include "recorder.hpp"

namespace tamsel {

// The text a parse reads. Lazy tracking: nothing counts lines or columns while matching.
using LineInput = tao::pegtl::memory_input<tao::pegtl::tracking_mode::lazy,
                                           tao::pegtl::eol::lf_crlf, const char*>;

namespace start_rule {

template <template <typename...> class Control, typename Record, typename... Rs>
bool match(Rule start, LineInput& in, Record& rec, tao::pegtl::type_list<Rs...>) {
  bool matched = false;
  // The rules of the list in turn, until the one of kind `start` has run.
  static_cast<void>(
      ((Rs::kind == start &&
        (matched = tao::pegtl::parse<Rs, tao::pegtl::nothing, Control>(in, rec), true)) ||
       ...));
  return matched;
}

}  // namespace start_rule

// Matches the rule `start` once at the beginning of `in`, recording into `rec`.
template <template <typename...> class Control, typename Record>
bool match_rule(Rule start, LineInput& in, Record& rec) {
  return start_rule::match<Control>(start, in, rec, grammar::rules{});
}

}  // namespace tamsel
