// Cutting outline text into lines: at every LF, with one CR before it dropped (the last
// line's too), and no empty line after a final LF. Lines are views into the text.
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

}  // namespace tamsel
