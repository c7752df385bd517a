// Shortcuts the parser takes on top of the recording control. Each gives exactly the result,
// the marks and the failure record that matching rule by rule would give; the fuzz target
// for the grammar compares the two on every input.
#pragma once

#include <array>
#include <type_traits>

#include "recorder.hpp"

namespace tamsel {

// The byte a rule's match must begin with, when its expression opens with a literal; -1
// when it may begin otherwise. Read off the grammar's own rule types.
template <typename RuleT>
struct leading_byte : std::integral_constant<int, -1> {};
template <char C, char... Cs>
struct leading_byte<tao::pegtl::internal::string<C, Cs...>>
    : std::integral_constant<int, static_cast<unsigned char>(C)> {};
template <char C>
struct leading_byte<tao::pegtl::internal::one<tao::pegtl::internal::result_on_found::success,
                                              tao::pegtl::internal::peek_char, C>>
    : std::integral_constant<int, static_cast<unsigned char>(C)> {};
template <typename First, typename... Rest>
struct leading_byte<tao::pegtl::internal::seq<First, Rest...>>
    : leading_byte<typename First::rule_t> {};

// Rules that match exactly one byte from a fixed set, read off the grammar's own rule
// types: `accepts(b)` says whether byte `b` is in the set.
template <typename RuleT>
struct byte_class {
  static constexpr bool known = false;
};
template <char... Cs>
struct byte_class<tao::pegtl::internal::one<tao::pegtl::internal::result_on_found::success,
                                            tao::pegtl::internal::peek_char, Cs...>> {
  static constexpr bool known = true;
  static constexpr bool accepts(unsigned char b) {
    return ((b == static_cast<unsigned char>(Cs)) || ...);
  }
};
// Character ranges over ASCII only: a byte of 0x80 or more begins a character whose code
// point lies above every range, so the byte alone decides.
template <char32_t... Bounds>
requires((Bounds < 0x80) && ...) struct byte_class<
    tao::pegtl::internal::ranges<tao::pegtl::internal::peek_utf8, Bounds...>> {
  static constexpr bool known = true;
  static constexpr bool accepts(unsigned char b) {
    return tao::pegtl::internal::ranges<tao::pegtl::internal::peek_utf8, Bounds...>::test(b);
  }
};

// The set S for which one-or-more of a rule is a run of bytes of S: a single-byte rule's
// own set, or for a choice between such runs (as `words` is) the union of their sets.
template <typename RuleT>
struct repeatable_class : byte_class<RuleT> {};
template <typename RuleT>
struct byte_run {
  static constexpr bool known = false;
};
template <typename Sub>
struct byte_run<tao::pegtl::internal::plus<Sub>> : repeatable_class<typename Sub::rule_t> {};
template <typename... Alternatives>
struct repeatable_class<tao::pegtl::internal::sor<Alternatives...>> {
  static constexpr bool known = (byte_run<typename Alternatives::rule_t>::known && ...);
  static constexpr bool accepts(unsigned char b) {
    return (byte_run<typename Alternatives::rule_t>::accepts(b) || ...);
  }
};

template <typename Class>
inline constexpr auto byte_table = [] {
  std::array<bool, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = Class::accepts(static_cast<unsigned char>(b));
  return table;
}();

template <typename R>
struct FastControl : RecordingControl<R> {
  // Most attempts of a link, hashtag or heading fail at their first byte. Those fail here
  // without touching the marks: same result, same failure record, no mark written and
  // dropped again.
  template <tao::pegtl::apply_mode A, tao::pegtl::rewind_mode M,
            template <typename...> class Action, template <typename...> class Control,
            typename Input>
  static bool match(Input& in, Recorder& rec) {
    if constexpr (NodeRule<R> && leading_byte<typename R::rule_t>::value >= 0) {
      if (in.empty() ||
          static_cast<unsigned char>(in.peek_char()) != leading_byte<typename R::rule_t>::value) {
        rec.note_failure(R::kind, static_cast<std::size_t>(in.current() - rec.begin));
        return false;
      }
    }
    // A run of one byte set (a run of letters and digits, of `words`, a link target) is
    // scanned with a table instead of one rule call per character. It consumes exactly
    // what the repetition would, and a node-producing run records its node as usual.
    if constexpr (byte_run<typename R::rule_t>::known) {
      constexpr const auto& accepted = byte_table<byte_run<typename R::rule_t>>;
      const char* const first = in.current();
      const char* const end = in.end();
      const char* p = first;
      while (p != end && accepted[static_cast<unsigned char>(*p)]) ++p;
      if constexpr (NodeRule<R>) {
        if (p == first) {
          rec.note_failure(R::kind, static_cast<std::size_t>(first - rec.begin));
          return false;
        }
        rec.begin_node(R::kind, first);
        rec.end_node(p);
      }
      in.bump(static_cast<std::size_t>(p - first));
      return p != first;
    }
    return tao::pegtl::normal<R>::template match<A, M, Action, Control>(in, rec);
  }
};

}  // namespace tamsel
