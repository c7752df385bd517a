#include "names.hpp"

#include "text.hpp"

namespace tamsel::cli {
namespace {

// The character that begins `rest`: its length, and whether it does not show as itself (a
// control character, or a byte that is not UTF-8, which counts alone).
struct Character {
  std::size_t length;
  bool hidden;
};

Character character_at(std::string_view rest) {
  const auto c = static_cast<unsigned char>(rest.front());
  if (c < 0x80) return {1, c < 0x20 || c == 0x7F};
  if (invalid_utf8_at(rest.substr(0, 4)) == 0) return {1, true};
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  if (c < 0xE0) return {2, c == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0};
  return {c < 0xF0 ? std::size_t{3} : std::size_t{4}, false};
}

// Appends `byte` as a $'...' quote writes it.
void append_escaped(std::string& out, unsigned char byte) {
  static constexpr std::string_view named = "\a\b\t\n\v\f\r";
  static constexpr std::string_view letters = "abtnvfr";
  out += '\\';
  if (const auto at = named.find(static_cast<char>(byte)); at != std::string_view::npos) {
    out += letters[at];
    return;
  }
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string quoted_name(std::string_view name) {
  bool plain = true;
  for (std::size_t at = 0; at < name.size() && plain;) {
    const Character c = character_at(name.substr(at));
    plain = !c.hidden;
    at += c.length;
  }
  if (plain) return std::string(name);
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    // A run of characters alike, in a quote of its own: '...' or $'...'.
    const bool escaped = character_at(name.substr(at)).hidden;
    out += escaped ? "$'" : "'";
    for (Character c; at < name.size(); at += c.length) {
      c = character_at(name.substr(at));
      if (c.hidden != escaped) break;
      for (std::size_t i = at; i < at + c.length; ++i) {
        if (escaped) {
          append_escaped(out, static_cast<unsigned char>(name[i]));
        } else {
          // A single quote ends the quote, comes escaped, and starts it again.
          out += name[i] == '\'' ? std::string_view("'\\''") : name.substr(i, 1);
        }
      }
    }
    out += '\'';
  }
  return out;
}

}  // namespace tamsel::cli
