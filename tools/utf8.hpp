// What the command line needs to know about UTF-8 that the converter does not: whether a
// file is valid UTF-8 at all, and how to count and show characters for a person.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::cli {

// The byte offset of the first byte that is not part of a valid UTF-8 sequence, if any.
// Overlong forms, surrogates and code points above U+10FFFF are invalid, as in Python.
std::optional<std::size_t> invalid_utf8_at(std::string_view bytes);

// The number of characters in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

// The character that begins `rest` written so a person can see it: a tab, a CR or a
// character outside printable ASCII is named, and an empty `rest` is the end of the line.
std::string describe_char(std::string_view rest);

}  // namespace tamsel::cli
