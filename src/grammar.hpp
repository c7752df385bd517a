// The line grammar as PEGTL rules, one struct per rule in the order of `Rule`.
//
// Node-producing rules derive from `node<...>`, silent ones from `silent<...>`; the recording
// control (recorder.hpp) reads that tag. Nothing is skipped between elements: a space is an
// ordinary character. Letter and digit tests decode one UTF-8 character, so no byte of a
// multi-byte character can ever match them.
#pragma once

#include <tao/pegtl.hpp>

#include "lib.hpp"

namespace tamsel::grammar {

namespace pegtl = tao::pegtl;

template <Rule R>
struct node {
  static constexpr Rule kind = R;
  static constexpr bool records = true;
};

template <Rule R>
struct silent {
  static constexpr Rule kind = R;
  static constexpr bool records = false;
};

using letter_or_digit = pegtl::utf8::ranges<'a', 'z', 'A', 'Z', '0', '9'>;

// clang-format off
struct EOI            : pegtl::eof, node<Rule::EOI> {};
struct paren          : pegtl::one<'(', ')'>, silent<Rule::paren> {};
struct select_punc    : pegtl::one<':', '\'', '"', ',', '/', '.', '-', '(', ')', '&', '=', '%', '?', '_', '+', ' '>,
                        silent<Rule::select_punc> {};
struct words          : pegtl::sor<pegtl::plus<letter_or_digit>, pegtl::plus<select_punc>>, silent<Rule::words> {};
struct link_target    : pegtl::plus<words>, node<Rule::link_target> {};
struct plain_link     : pegtl::seq<pegtl::string<'[', '['>, link_target, pegtl::string<']', ']'>>,
                        node<Rule::plain_link> {};
struct link_text      : pegtl::plus<words>, node<Rule::link_text> {};
struct described_link : pegtl::seq<pegtl::string<'[', '['>, link_target, pegtl::string<']', '['>, link_text,
                                   pegtl::string<']', ']'>>,
                        node<Rule::described_link> {};
struct link           : pegtl::sor<described_link, plain_link>, silent<Rule::link> {};
struct hashtag_target : pegtl::plus<letter_or_digit>, node<Rule::hashtag_target> {};
struct hashtag        : pegtl::seq<pegtl::one<'#'>, hashtag_target>, node<Rule::hashtag> {};
struct text           : pegtl::sor<pegtl::plus<link>, pegtl::plus<hashtag>, pegtl::plus<words>>, node<Rule::text> {};
struct heading1       : pegtl::seq<pegtl::string<'*'>, pegtl::plus<text>>, node<Rule::heading1> {};
struct heading2       : pegtl::seq<pegtl::string<'*', '*'>, pegtl::plus<text>>, node<Rule::heading2> {};
struct heading3       : pegtl::seq<pegtl::string<'*', '*', '*'>, pegtl::plus<text>>, node<Rule::heading3> {};
struct heading4       : pegtl::seq<pegtl::string<'*', '*', '*', '*'>, pegtl::plus<text>>, node<Rule::heading4> {};
struct line           : pegtl::sor<heading1, heading2, heading3, heading4>, silent<Rule::line> {};
struct input          : pegtl::seq<pegtl::bof, pegtl::plus<line>, EOI>, silent<Rule::input> {};
// clang-format on

}  // namespace tamsel::grammar
