/*
 * Converts between UTF-8 and code points, and decides which code points make up words and what
 * each folds to. The header's word splitter drives it: read_utf8 moves an offset along the text,
 * word_character tests what it read, and folded's result goes through append_utf8. No state is
 * kept between calls.
 */
#include "search_words.hpp"

namespace tamsel::cli {

char32_t folded(char32_t c) noexcept {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;  // but the multiplication sign
  if (c >= 0x100 && c <= 0x17F) {
    // Capitals and small letters in pairs, the capital first, but where the pairs shift.
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return 's';
    // In these two stretches the capitals are odd: 0x139 becomes 0x13A, while elsewhere an even
    // 0x100 becomes 0x101.
    const bool odd_first = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // Without this, 0x138, even and outside the odd stretches, would become 0x139.
    if (c == 0x131 || c == 0x138 || c == 0x149) return c;
    return (c % 2 == (odd_first ? 1 : 0)) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  // The capitals with tonos: Ά, Έ Ή Ί, Ό, Ύ Ώ.
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c == 0x3C2) return 0x3C3;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

bool word_character(char32_t c) noexcept {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return !(c <= 0xBF || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
           (c >= 0x3000 && c <= 0x303F) || c == 0xFEFF);
}

std::string_view leading_characters(std::string_view word, std::size_t count) noexcept {
  std::size_t at = 0;
  // A cut-off last sequence can leave `at` past the end, which substr's count allows.
  for (; at < word.size() && count != 0; --count) read_utf8(word, at);
  return word.substr(0, at);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t read_utf8(std::string_view text, std::size_t& at) noexcept {
  const auto byte = [&](std::size_t i) {
    // Past the end this gives 0x80, whose low six bits add nothing.
    return i < text.size() ? static_cast<char32_t>(static_cast<unsigned char>(text[i])) : 0x80;
  };
  const char32_t first = byte(at);
  if (first < 0x80) {
    ++at;
    return first;
  }
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  // The mask is 0x1F, 0x0F or 0x07 for two, three or four bytes: 0xC3 0x89 gives 3, then 3 << 6 |
  // 9 = 0xC9.
  char32_t c = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  at += length;
  return c;
}

}  // namespace tamsel::cli
