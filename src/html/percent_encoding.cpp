#include "percent_encoding.hpp"

namespace tamsel {
namespace {

constexpr bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// What each byte becomes: the byte itself, or "%" and two hex digits.
constexpr auto encoded = [] {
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

}  // namespace

Writer append_percent_encoded(Writer out, std::string_view bytes) {
  return append_mapped(out, bytes, encoded);
}

std::string percent_encoded(std::string_view bytes) {
  HeapBuffer buffer(3 * bytes.size());
  Writer out(buffer, bytes.data() + bytes.size());
  out = append_percent_encoded(out, bytes);
  return std::string(buffer.data(), out.size());
}

}  // namespace tamsel
