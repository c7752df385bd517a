// Writing text into HTML: a link target into an href attribute, any text into an element
// or a quoted attribute.
#pragma once

#include <array>
#include <string_view>

#include "writer.hpp"

namespace tamsel {

// Keeps the unreserved characters of RFC 3986 and writes every other byte as "%XX" with
// upper-case hex digits; a space becomes "%20", never "+".
Writer append_percent_encoded(Writer out, std::string_view bytes);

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

// Appends `text` escaped for element content and for single- or double-quoted attribute
// values, to a `Writer` or a `std::string`.
template <typename Out>
void append_html_escaped(Out& out, std::string_view text) {
  static constexpr auto plain = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < table.size(); ++c)
      table[c] = html_entity(static_cast<char>(c)).empty();
    return table;
  }();
  for (const char c : text) {
    if (plain[static_cast<unsigned char>(c)]) {
      out.push_back(c);
    } else {
      out.append(html_entity(c));
    }
  }
}

}  // namespace tamsel
