// The line grammar as PEGTL rules, one struct per rule in the order of `Rule`.
//
// Node-producing rules derive from `node<...>`, which also says what a person would call the
// rule when a line lacks it; silent ones from `silent<...>`. `rules` lists every rule in the
// order of `Rule`: the rule names, the start rules and the node facts are derived from it
// (rule_table.hpp), which checks at compile time that it matches `Rule`. Nothing is skipped
// between elements: a space is an ordinary character. Letter and digit tests decode one
// UTF-8 character, so no byte of a multi-byte character can ever match them.
//
// What follows these rules, and how a change is caught:
// - the one-pass converter's byte classes are read off `words` and `hashtag_target` by
//   matching them against every byte value (onepass/byte_classes.cpp): a character set is
//   changed here alone;
// - its line recognizer (onepass/recognizer.hpp) is written from these rules by hand. The
//   fuzz targets hold it to the tree of every line (fuzz/grammar_fuzz.cpp), the converter to
//   the tree path (fuzz/parse_file_fuzz.cpp) and --check to the trees' failures
//   (fuzz/check_fuzz.cpp), as do tests/cpp/scan_test.cpp and check_test.cpp.
// To change a rule: change it here, change the recognizer to decide the same, and run
// `make test` and `make fuzz FUZZ_SECONDS=600`; a disagreement is a failed test or a crash
// with the input that shows it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include <tao/pegtl.hpp>

#include "parser.hpp"

namespace tamsel::grammar {

namespace pegtl = tao::pegtl;

// A string literal as a template argument.
template <std::size_t N>
struct Words {
  constexpr Words(const char (&text)[N]) noexcept { std::copy_n(text, N, chars); }
  char chars[N];
};

// A rule that records a node of kind `R`; `Wanted` is what a person would call it, or
// nothing where a person would not look for it (a heading can begin after a heading's text
// on the same line, but no note-taker writes one there).
template <Rule R, Words Wanted>
struct node {
  static constexpr Rule kind = R;
  static constexpr bool records = true;
  static constexpr std::string_view wanted{Wanted.chars, sizeof Wanted.chars - 1};
};

// A rule that records no node of its own.
template <Rule R>
struct silent {
  static constexpr Rule kind = R;
  static constexpr bool records = false;
};

using letter_or_digit = pegtl::utf8::ranges<'a', 'z', 'A', 'Z', '0', '9'>;

// clang-format off
struct EOI            : pegtl::eof, node<Rule::EOI, "end of line"> {};
struct paren          : pegtl::one<'(', ')'>, silent<Rule::paren> {};
struct select_punc    : pegtl::one<':', '\'', '"', ',', '/', '.', '-', '(', ')', '&', '=', '%', '?', '_', '+', ' '>,
                        silent<Rule::select_punc> {};
struct words          : pegtl::sor<pegtl::plus<letter_or_digit>, pegtl::plus<select_punc>>, silent<Rule::words> {};
struct link_target    : pegtl::plus<words>, node<Rule::link_target, "a link target"> {};
struct plain_link     : pegtl::seq<pegtl::string<'[', '['>, link_target, pegtl::string<']', ']'>>,
                        node<Rule::plain_link, "a [[link]]"> {};
struct link_text      : pegtl::plus<words>, node<Rule::link_text, "a link description"> {};
struct described_link : pegtl::seq<pegtl::string<'[', '['>, link_target, pegtl::string<']', '['>, link_text,
                                   pegtl::string<']', ']'>>,
                        node<Rule::described_link, "a [[link]]"> {};
struct link           : pegtl::sor<described_link, plain_link>, silent<Rule::link> {};
struct hashtag_target : pegtl::plus<letter_or_digit>, node<Rule::hashtag_target, "a letter or digit after '#'"> {};
struct hashtag        : pegtl::seq<pegtl::one<'#'>, hashtag_target>, node<Rule::hashtag, "a #hashtag"> {};
struct text           : pegtl::sor<pegtl::plus<link>, pegtl::plus<hashtag>, pegtl::plus<words>>,
                        node<Rule::text, "heading text"> {};
struct heading1       : pegtl::seq<pegtl::string<'*'>, pegtl::plus<text>>, node<Rule::heading1, ""> {};
struct heading2       : pegtl::seq<pegtl::string<'*', '*'>, pegtl::plus<text>>, node<Rule::heading2, ""> {};
struct heading3       : pegtl::seq<pegtl::string<'*', '*', '*'>, pegtl::plus<text>>, node<Rule::heading3, ""> {};
struct heading4       : pegtl::seq<pegtl::string<'*', '*', '*', '*'>, pegtl::plus<text>>, node<Rule::heading4, ""> {};
struct line           : pegtl::sor<heading1, heading2, heading3, heading4>, silent<Rule::line> {};
struct input          : pegtl::seq<pegtl::bof, pegtl::plus<line>, EOI>, silent<Rule::input> {};

using rules = pegtl::type_list<EOI, paren, select_punc, words, link_target, plain_link, link_text, described_link,
                               link, hashtag_target, hashtag, text, heading1, heading2, heading3, heading4, line,
                               input>;
// clang-format on

}  // namespace tamsel::grammar
