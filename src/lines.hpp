// Cutting outline text into lines: at every LF, with one CR before it dropped (the last
// line's too), and no empty line after a final LF. Lines are views into the text.
//
// Only a line that begins with a star can hold a heading, so the converter and the check go
// from one such line to the next with `next_star_line` and pass over the text between at
// the speed of memchr.
#pragma once

#include <cstring>
#include <string_view>

namespace tamsel {

template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const auto* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* line_end = lf != nullptr ? lf : end;
    std::string_view line(p, static_cast<std::size_t>(line_end - p));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    p = lf != nullptr ? lf + 1 : end;
  }
}

// The first line at or after `p`, which begins a line of the text [begin, end), whose
// first byte is a star; nullptr when there is none.
inline const char* next_star_line(const char* p, const char* begin, const char* end) noexcept {
  if (p != end && *p == '*') return p;
  while (p != end) {
    const auto* star =
        static_cast<const char*>(std::memchr(p, '*', static_cast<std::size_t>(end - p)));
    if (star == nullptr) return nullptr;
    if (star == begin || star[-1] == '\n') return star;
    p = star + 1;
  }
  return nullptr;
}

// The end of the line that begins at `p`: its LF, or the end of the text.
inline const char* line_end(const char* p, const char* end) noexcept {
  const auto* lf =
      static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  return lf != nullptr ? lf : end;
}

}  // namespace tamsel
