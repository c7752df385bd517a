// Going from one line that begins with a star to the next. Only such a line can hold a
// heading, so the converter and the check pass over the text between at the speed of memchr.
#pragma once

#include <cstring>
#include <string_view>

namespace tamsel {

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
