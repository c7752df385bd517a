#include "percent_encoding.hpp"

#include <array>

namespace tamsel {
namespace {

constexpr bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// What each byte becomes, padded to four bytes, and how many of them count: the byte
// itself, or "%" and two hex digits. Writing four and moving on by the count takes no
// branch on the byte, where targets mix the two kinds from one byte to the next.
struct Encoded {
  char bytes[4];
  std::size_t size;
};

constexpr auto encoded = [] {
  constexpr char hex[] = "0123456789ABCDEF";
  std::array<Encoded, 256> table{};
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
  // A part at a time, so that a long target is written as the output drains rather than
  // held whole; targets of any ordinary length are one part.
  constexpr std::size_t part = std::size_t{1} << 14;
  for (std::size_t from = 0; from < bytes.size(); from += part) {
    const std::string_view these = bytes.substr(from, part);
    // Room for four bytes a byte: the last one writes its whole padded entry.
    out.reserve(4 * these.size());
    for (const char c : these) {
      const Encoded& e = encoded[static_cast<unsigned char>(c)];
      out.put_padded<sizeof e.bytes>(e.bytes, e.size);
    }
  }
  return out;
}

std::string percent_encoded(std::string_view bytes) {
  HeapBuffer buffer(3 * bytes.size());
  Writer out(buffer, bytes.data() + bytes.size());
  out = append_percent_encoded(out, bytes);
  return std::string(buffer.data(), out.size());
}

}  // namespace tamsel
