// Writing a link target into an href attribute as a relative reference.
#pragma once

#include <string>
#include <string_view>

#include "writer.hpp"

namespace tamsel {

// The unreserved characters of RFC 3986, which a reference holds as they are.
constexpr bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// What each byte becomes: the byte itself, or "%" and two hex digits.
inline constexpr ByteMap<4> percent_encodings = [] {
  constexpr char hex[] = "0123456789ABCDEF";
  ByteMap<4> table{};
  for (unsigned c = 0; c < table.size(); ++c) {
    if (unreserved(static_cast<unsigned char>(c))) {
      table[c] = {{static_cast<char>(c)}, 1};
    } else {
      table[c] = {{'%', hex[c >> 4], hex[c & 0xF]}, 3};
    }
  }
  return table;
}();

// Keeps the unreserved characters and writes every other byte as "%XX" with upper-case hex
// digits; a space becomes "%20", never "+".
Writer append_percent_encoded(Writer out, std::string_view bytes);

// The same into a string of its own: a relative reference to a file named `bytes`, say.
std::string percent_encoded(std::string_view bytes);

}  // namespace tamsel
