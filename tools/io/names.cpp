#include "names.hpp"

#include "text.hpp"

namespace tamsel::cli {
namespace {

// The character at `at` of `name`: its length, and whether it does not show as itself (a
// control character, a line or paragraph separator, a byte that is not UTF-8, which counts
// alone), or is escaped so that no workflow command of GitHub's runner can be read in the
// line: the "[" of "##[", the older form of a command, which the runner finds anywhere.
struct Character {
  std::size_t length;
  bool hidden;
};

Character character_at(std::string_view name, std::size_t at) {
  const std::string_view rest = name.substr(at);
  const auto c = static_cast<unsigned char>(rest.front());
  if (c == '[') return {1, at >= 2 && name.substr(at - 2, 2) == "##"};
  if (c < 0x80) return {1, c < 0x20 || c == 0x7F};
  if (invalid_utf8_at(rest.substr(0, 4)) == 0) return {1, true};
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  if (c < 0xE0) return {2, c == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0};
  // U+2028 and U+2029, which some terminals and viewers end a line at.
  if (c == 0xE2) return {3, rest.substr(1, 2) == "\x80\xA8" || rest.substr(1, 2) == "\x80\xA9"};
  return {c < 0xF0 ? std::size_t{3} : std::size_t{4}, false};
}

// The length of the white space `name` begins with that shows as itself, as .NET's
// TrimStart takes it: GitHub's runner reads "::" after it as the start of a command.
std::size_t leading_blanks(std::string_view name) {
  static constexpr std::string_view blanks[] = {" ",
                                                "\xC2\xA0",
                                                "\xE1\x9A\x80",
                                                "\xE2\x80\x80",
                                                "\xE2\x80\x81",
                                                "\xE2\x80\x82",
                                                "\xE2\x80\x83",
                                                "\xE2\x80\x84",
                                                "\xE2\x80\x85",
                                                "\xE2\x80\x86",
                                                "\xE2\x80\x87",
                                                "\xE2\x80\x88",
                                                "\xE2\x80\x89",
                                                "\xE2\x80\x8A",
                                                "\xE2\x80\xAF",
                                                "\xE2\x81\x9F",
                                                "\xE3\x80\x80"};
  std::size_t at = 0;
  for (bool more = true; more;) {
    more = false;
    for (const std::string_view blank : blanks) {
      if (name.substr(at).starts_with(blank)) {
        at += blank.size();
        more = true;
      }
    }
  }
  return at;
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
  // Quoted, a name begins with a quote, never with "::".
  bool plain = !name.substr(leading_blanks(name)).starts_with("::");
  for (std::size_t at = 0; at < name.size() && plain;) {
    const Character c = character_at(name, at);
    plain = !c.hidden;
    at += c.length;
  }
  if (plain) return std::string(name);
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    // A run of characters alike, in a quote of its own: '...' or $'...'.
    const bool escaped = character_at(name, at).hidden;
    out += escaped ? "$'" : "'";
    for (Character c; at < name.size(); at += c.length) {
      c = character_at(name, at);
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

std::string shown_text(std::string_view text) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Character c = character_at(text, at);
    for (std::size_t i = at; i < at + c.length; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (c.hidden && byte != '\t') {
        ((out += "\\x") += hex[byte >> 4]) += hex[byte & 15];
      } else {
        out += static_cast<char>(byte);
      }
    }
    at += c.length;
  }
  return out;
}

}  // namespace tamsel::cli
