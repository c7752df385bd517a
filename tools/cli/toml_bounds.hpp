// What a settings file must keep to before the TOML library reads it. The library follows
// a dotted key's parts and a value's nesting by recursion, so that a key 300,000 parts long
// (600 KB, within the size a settings file may have) ran the stack out; and its test of a
// character for white space, made outside strings and after a backslash and blanks in a
// multi-line string, reaches a point it takes to be unreachable (undefined behaviour) for
// many characters that are not ASCII, U+00A1 say. No setting needs either.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel::cli {

// Checks that `text`, the settings file `path`, keeps within `limits::most_key_parts` and
// `limits::deepest_nesting`, and holds no character that is not ASCII where the library tests
// characters for white space: outside its strings and comments (as TOML allows), and after
// a backslash and blanks in a multi-line basic string; throws SettingsError naming the
// file, line and column where it does not. A lexical pass, which takes a quote for the
// start of a string where TOML can start one (a key's or a value's beginning) and is
// refused anywhere else, so that it agrees with the library on where strings lie; it counts
// each dot between a key's start (a line's, or after "[", "{", "," or "=") and its end as
// one more part, a float's or a date's too, which is far below the bound.
void check_toml_bounds(std::string_view text, const std::string& path);

}  // namespace tamsel::cli
