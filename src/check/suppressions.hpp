// The comments with which a note silences what --check would say of it, in lines that Org's
// own export passes over: "# tamsel: ignore E102 W2" on the line before a heading, for that
// heading, and "#+TAMSEL_IGNORE: E1" anywhere, for the whole file. Codes are named as
// --select names them, a beginning standing for every code it begins.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/codes.hpp"

namespace tamsel {

// One code's name in a suppression, where it stands in its line (in characters from 1, the
// end just past it), and the codes it stands for.
struct SilencedName {
  std::string text;
  Codes codes;
  std::size_t column;
  std::size_t end_column;
};

struct Suppression {
  bool whole_file = false;
  std::vector<SilencedName> names;
  // What makes the comment a malformed suppression (W402): names that stand for no code, no
  // name at all, or no "ignore".
  std::vector<Finding> malformed;
};

// What the line `line` (without its terminator) says to --check: nothing when it is no
// suppression. Only a line whose first character other than spaces and tabs is '#' can be one.
std::optional<Suppression> suppression_of(std::string_view line);

// Whether a line that begins with `beginning` may be a suppression, which a reader that
// passes over long lines must then hold: one of blanks alone so far may still become one.
bool may_be_suppression(std::string_view beginning) noexcept;

// The first line at or after `p` of the text [begin, end), which begins a line, whose first
// character other than spaces and tabs is '#' and that may be a suppression; nullptr when
// there is none.
const char* next_comment_line(const char* p, const char* begin, const char* end) noexcept;

}  // namespace tamsel
