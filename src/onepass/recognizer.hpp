// The line recognizer the converter runs. It decides about a line exactly what parsing it
// from `input` decides, and collects from the line's first heading the pieces the renderer
// needs, in one pass over the bytes: no tree, no allocation, nothing that grows with the
// number of headings or links in the line.
//
// It follows the rules of grammar.hpp, whose one-character tests it reads through
// `byte_class`, and finds the end of a run of them with a runs object (vector_runs.hpp):
//   heading1..4  one to four "*", then one or more text
//   text         a run of links, or a run of hashtags, or a run of word-run characters
//   link         "[[" target "][" description "]]", else "[[" target "]]"
//   hashtag      "#", then one or more letters or digits
// A target and a description are runs of word-run characters, and "[", "]", "#" and "*" are
// none, so each run takes as much as it can and the first byte decides which rule can match:
// no match is ever taken back. A link or hashtag that fails ends the heading's content, as
// does any other byte that is not a word-run character.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "html/render.hpp"
#include "tree/parser.hpp"
#include "vector_runs.hpp"

namespace tamsel {

struct Heading {
  int level = 0;  // the number of stars, 1 to `deepest_heading`
  ItemParts parts;
};

namespace scan {

// Makes the markup from `p` to `markup_end`, whose target runs from `target` to `target_end`,
// the last construct of `parts`, noting whether it is the text's first.
inline void collect(ItemParts& parts, const char* p, const char* markup_end, const char* target,
                    const char* target_end) noexcept {
  parts.only_markup = parts.raw.empty();
  parts.raw = {p, static_cast<std::size_t>(markup_end - p)};
  parts.target = {target, static_cast<std::size_t>(target_end - target)};
}

// A link at `p`, which holds "[": where it ends, or nullptr. With `Collect`, a link found
// becomes the last construct of `parts` (a plain link keeps the earlier description).
template <bool Collect, typename Runs>
const char* link(const Runs& runs, const char* p, const char* end, ItemParts& parts) noexcept {
  if (end - p < 2 || p[1] != '[') return nullptr;
  const char* const target = p + 2;
  const char* const target_end = runs.template skip<word_char>(target, end);
  if (target_end == target || end - target_end < 2 || target_end[0] != ']') return nullptr;
  if (target_end[1] == ']') {
    if constexpr (Collect) collect(parts, p, target_end + 2, target, target_end);
    return target_end + 2;
  }
  if (target_end[1] != '[') return nullptr;
  const char* const description = target_end + 2;
  const char* const description_end = runs.template skip<word_char>(description, end);
  if (description_end == description || end - description_end < 2 || description_end[0] != ']' ||
      description_end[1] != ']') {
    return nullptr;
  }
  if constexpr (Collect) {
    collect(parts, p, description_end + 2, target, target_end);
    parts.description = {description, static_cast<std::size_t>(description_end - description)};
  }
  return description_end + 2;
}

// A hashtag at `p`, which holds "#": where it ends, or nullptr.
template <bool Collect, typename Runs>
const char* hashtag(const Runs& runs, const char* p, const char* end, ItemParts& parts) noexcept {
  const char* const target = p + 1;
  const char* const target_end = runs.template skip<letter_or_digit>(target, end);
  if (target_end == target) return nullptr;
  if constexpr (Collect) {
    collect(parts, p, target_end, target, target_end);
    parts.description = parts.raw;
  }
  return target_end;
}

// A heading's content from `p`: where its run of text ends. Word runs, links and hashtags
// may follow one another in any order; a word run is taken whole, so what follows one is
// never a word-run character.
template <bool Collect, typename Runs>
const char* content(const Runs& runs, const char* p, const char* end, ItemParts& parts) noexcept {
  for (;;) {
    p = runs.template skip<word_char>(p, end);
    if (p == end) return p;
    const char* next = nullptr;
    if (*p == '[') {
      next = link<Collect>(runs, p, end, parts);
    } else if (*p == '#') {
      next = hashtag<Collect>(runs, p, end, parts);
    }
    if (next == nullptr) return p;
    p = next;
  }
}

// The number of stars at `p`, or some number above `deepest_heading` where there are more
// stars than a heading may have. Where eight bytes can be read, they are compared at once and the
// stars counted without a branch: in a real outline the levels follow no pattern, and a
// loop that stops after one, two or three stars would be mispredicted on most lines.
inline int stars(const char* p, const char* end) noexcept {
  if (end - p >= 8) {
    std::uint64_t eight;
    std::memcpy(&eight, p, sizeof eight);
    // Stars become zero bytes, and the first byte in memory that is not one ends the run.
    // A bit set in the last byte keeps the count from running off the eight, which makes no
    // difference past `deepest_heading` and leaves no zero for the count to test.
    const std::uint64_t others = eight ^ 0x2A2A2A2A2A2A2A2Au;
    const int zero_bits = std::endian::native == std::endian::little
                              ? std::countr_zero(others | std::uint64_t{1} << 63)
                              : std::countl_zero(others | 1);
    return zero_bits / 8;
  }
  const auto most = std::min<std::ptrdiff_t>(end - p, deepest_heading + 1);
  int count = 0;
  while (count < most && p[count] == '*') ++count;
  return count;
}

}  // namespace scan

// Matches headings from `p` one after another, as `input` matches its run of `line`, and
// describes the first in `first`. Returns where the content of the last heading ended, or
// nullptr when no heading can begin where one must: at `p`, or at a star after a heading. A
// line parses exactly when the position returned is its end.
template <typename Runs>
const char* scan_headings(const Runs& runs, const char* p, const char* end,
                          Heading& first) noexcept {
  for (bool is_first = true;; is_first = false) {
    const int level = scan::stars(p, end);
    if (level == 0 || level > deepest_heading) return nullptr;
    p += level;
    const char* const text = p;
    // Later headings need only parse: they collect nothing.
    p = is_first ? scan::content<true>(runs, p, end, first.parts)
                 : scan::content<false>(runs, p, end, first.parts);
    if (p == text) return nullptr;
    if (is_first) {
      first.level = level;
      first.parts.text = {text, static_cast<std::size_t>(p - text)};
    }
    if (p == end || *p != '*') return p;
  }
}

// Whether `line` (without its terminator) parses from `input`; if so, `first` describes
// its first heading.
inline bool scan_line(std::string_view line, Heading& first) noexcept {
  const char* const end = line.data() + line.size();
  const char* const stop = scan_headings(TableRuns{}, line.data(), end, first);
  return stop != nullptr && stop == end;
}

}  // namespace tamsel
