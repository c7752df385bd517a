// Text as an outline file holds it and a page shows it: where lines end, whether a text is
// valid UTF-8 at all, how to count lines and characters and show a character to a person,
// and how to write text into HTML.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel {

// Lines end at LF, and one CR before the LF, or before the end of the text, is no part of
// the line: `line` (without its LF) without that CR.
constexpr std::string_view without_cr(std::string_view line) noexcept {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The same rule for a position `at` of the text [.., end): whether a line's content that
// reaches `at` reaches the line's end.
constexpr bool ends_line(const char* at, const char* end) noexcept {
  return at == end || *at == '\n' || (*at == '\r' && (at + 1 == end || at[1] == '\n'));
}

// Calls `each(line)` for every line of `text`, without its LF and CR, in order. An empty text
// has no lines, and a final LF is not followed by an empty one.
template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const auto* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const stop = lf != nullptr ? lf : end;
    each(without_cr(std::string_view(p, static_cast<std::size_t>(stop - p))));
    p = lf != nullptr ? lf + 1 : end;
  }
}

// The parts of `text` between the `separator`s, in order: one more than there are separators.
inline std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const auto found = text.find(separator, at);
    parts.push_back(text.substr(at, found == std::string_view::npos ? found : found - at));
    if (found == std::string_view::npos) return parts;
    at = found + 1;
  }
}

// Whether `a` equals the lower-case ASCII `b`, ignoring the case of ASCII letters only: the C
// library's tolower follows the process's locale, and in a Turkish single-byte one "I" does
// not become "i".
constexpr bool iequals_ascii(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// `text` without the spaces and tabs it begins with, nor the bytes of `end` it ends with.
constexpr std::string_view trimmed(std::string_view text, std::string_view end = " \t") noexcept {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(end) + 1 - first);
}

// The byte offset of the first byte that is not part of a valid UTF-8 sequence, if any.
// Overlong forms, surrogates and code points above U+10FFFF are invalid, as in Python.
std::optional<std::size_t> invalid_utf8_at(std::string_view bytes);

// `bytes` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD, as
// Python decodes with errors="replace" byte by byte: a file name for a UTF-8 page, say.
std::string valid_utf8(std::string_view bytes);

// The number of characters in valid UTF-8 text.
std::size_t count_chars(std::string_view text);
// The bytes of valid UTF-8 `text` that its first `characters` characters take; all of it
// where it has fewer.
std::size_t bytes_of_characters(std::string_view text, std::size_t characters) noexcept;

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
// character outside printable ASCII is named by its code point, and a control character
// (C0, DEL, C1) or a line or paragraph separator is never written as it is, so that no
// message can drive a terminal or break a line; an empty `rest` is the end of the line.
std::string describe_char(std::string_view rest);

// The entity that stands for `c` in HTML text and quoted attributes, or nothing when `c`
// stands for itself: "&", "<", ">" and both quotes are escaped.
constexpr std::string_view html_entity(char c) noexcept {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\'':
      return "&#39;";
    case '"':
      return "&quot;";
    default:
      return {};
  }
}

// How many bytes at the start of `text` stand for themselves in HTML. Eight bytes are tested
// at once: each byte is XORed with each escaped character, and the first byte that becomes
// zero is the first that needs its entity (the zero-byte test can mark bytes above a true
// zero, never below one). Text of fewer than eight bytes is tested byte by byte.
inline std::size_t plain_html_prefix(std::string_view text) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  const auto escaped_bytes = [](std::uint64_t word) {
    std::uint64_t found = 0;
    for (const char c : {'&', '<', '>', '\'', '"'}) {
      const std::uint64_t x = word ^ ones * static_cast<unsigned char>(c);
      found |= (x - ones) & ~x;
    }
    return found & ones << 7;
  };
  const auto word_at = [&text](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
  };
  if (std::endian::native == std::endian::little && text.size() >= 8) {
    std::size_t at = 0;
    for (; text.size() - at > 8; at += 8) {
      if (const std::uint64_t found = escaped_bytes(word_at(at))) {
        return at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
      }
    }
    // The last eight bytes, of which those before `at` are known to stand for themselves and
    // so mark nothing.
    const std::size_t last = text.size() - 8;
    const std::uint64_t found = escaped_bytes(word_at(last)) >> 8 * (at - last);
    return found != 0 ? at + static_cast<std::size_t>(std::countr_zero(found)) / 8 : text.size();
  }
  std::size_t at = 0;
  while (at != text.size() && html_entity(text[at]).empty()) ++at;
  return at;
}

// Appends `text` escaped for element content and for single- or double-quoted attribute
// values, to anything with `append(std::string_view)`: a `std::string`, or the converter's
// writer. The bytes that stand for themselves are appended a run at a time.
template <typename Out>
void append_html_escaped(Out& out, std::string_view text) {
  for (;;) {
    const std::size_t plain = plain_html_prefix(text);
    out.append(text.substr(0, plain));
    if (plain == text.size()) return;
    out.append(html_entity(text[plain]));
    text.remove_prefix(plain + 1);
  }
}

}  // namespace tamsel
