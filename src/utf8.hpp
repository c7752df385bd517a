// What reading files and reporting on them needs to know about UTF-8 that the converter
// does not: whether a text is valid UTF-8 at all, and how to count lines and characters and
// show characters for a person.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The byte offset of the first byte that is not part of a valid UTF-8 sequence, if any.
// Overlong forms, surrogates and code points above U+10FFFF are invalid, as in Python.
std::optional<std::size_t> invalid_utf8_at(std::string_view bytes);

// `bytes` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD, as
// Python decodes with errors="replace" byte by byte: a file name for a UTF-8 page, say.
std::string valid_utf8(std::string_view bytes);

// The number of characters in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

// The number of LF bytes in `bytes`: sixteen bytes at a time where the processor has SSE2
// (every x86-64 does), eight at a time anywhere.
std::size_t count_lfs(std::string_view bytes) noexcept;
std::size_t count_lfs_portable(std::string_view bytes) noexcept;

// `text` without the UTF-8 byte-order mark at its start, if it has one. Some editors write
// one; left in place, it would stand before the first line's star and hide its heading.
std::string_view without_bom(std::string_view text);

// Where byte `offset` of `text` lies as a person counts: line and column from 1, the column
// in characters. The text before `offset` is valid UTF-8.
struct Place {
  std::size_t line;
  std::size_t column;
};
Place place_of(std::string_view text, std::size_t offset);

// The character that begins `rest` written so a person can see it: a tab, a CR or a
// character outside printable ASCII is named, and an empty `rest` is the end of the line.
std::string describe_char(std::string_view rest);

}  // namespace tamsel
