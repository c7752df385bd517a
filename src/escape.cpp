/*
 * Appends text to a string, percent-encoded or with HTML entities, each in one pass over the input
 * that leaves what the string already held.
 */
#include "escape.hpp"

namespace tamsel {
namespace {

constexpr bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

void append_percent_encoded(std::string& out, std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    // A signed char from 0x80 up would give a negative index into `hex`; as unsigned, 0xE9 becomes
    // "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      const char escaped[3] = {'%', hex[c >> 4], hex[c & 0xF]};
      out.append(escaped, 3);
    }
  }
}

void append_html_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      // Text that already holds entities is escaped again: "&lt;" becomes "&amp;lt;".
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace tamsel
