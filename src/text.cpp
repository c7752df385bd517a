#include "text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tamsel {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;  // 0 when the bytes are not a valid sequence
};

Decoded decode(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (s.size() < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, length};
}

}  // namespace

std::optional<std::size_t> invalid_utf8_at(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Outlines are mostly ASCII: eight bytes at a time while none has its high bit set.
    std::uint64_t eight;
    if (bytes.size() - i >= sizeof eight) {
      std::memcpy(&eight, bytes.data() + i, sizeof eight);
      if ((eight & 0x8080808080808080u) == 0) {
        i += sizeof eight;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode(bytes.substr(i));
    if (d.length == 0) return i;
    i += d.length;
  }
  return std::nullopt;
}

std::string valid_utf8(std::string_view bytes) {
  std::string text;
  while (const auto bad = invalid_utf8_at(bytes)) {
    text.append(bytes.substr(0, *bad));
    text.append("\xEF\xBF\xBD");
    bytes.remove_prefix(*bad + 1);
  }
  text.append(bytes);
  return text;
}

std::size_t bytes_of_characters(std::string_view text, std::size_t characters) noexcept {
  std::size_t at = 0;
  for (; at < text.size() && characters > 0; --characters) {
    const auto lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return at < text.size() ? at : text.size();
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::size_t count_lfs_portable(std::string_view bytes) noexcept {
  // Eight bytes at a time: a byte of `x` is an LF when that byte of `y = x ^ lfs` is zero,
  // and `((y & 0x7F..) + 0x7F..) | y` sets the top bit of exactly the bytes of `y` that are
  // not, with no carry from one byte into the next. The LFs' bits, moved to the bottom of
  // their bytes, are summed by one multiplication into the top byte (no popcount, which
  // processors without the instruction would make a call).
  constexpr std::uint64_t lfs = 0x0A0A0A0A0A0A0A0Au;
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t top = 0x8080808080808080u;
  constexpr std::uint64_t ones = 0x0101010101010101u;
  std::size_t count = 0;
  std::size_t i = 0;
  for (std::uint64_t eight; bytes.size() - i >= sizeof eight; i += sizeof eight) {
    std::memcpy(&eight, bytes.data() + i, sizeof eight);
    const std::uint64_t y = eight ^ lfs;
    const std::uint64_t lf = ~(((y & low7) + low7) | y) & top;
    count += static_cast<std::size_t>(((lf >> 7) * ones) >> 56);
  }
  return count + static_cast<std::size_t>(
                     std::count(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(), '\n'));
}

std::size_t count_lfs(std::string_view bytes) noexcept {
#ifdef __SSE2__
  // Sixteen bytes at a time: each LF compares to all ones (-1), which subtracted adds one to
  // its byte of `counts`; the bytes are summed into `total` before any can pass 255.
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i total = _mm_setzero_si128();
  std::size_t i = 0;
  while (bytes.size() - i >= 16) {
    __m128i counts = _mm_setzero_si128();
    const std::size_t stop = i + 16 * std::min<std::size_t>(255, (bytes.size() - i) / 16);
    for (; i != stop; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(chunk, lf));
    }
    total = _mm_add_epi64(total, _mm_sad_epu8(counts, _mm_setzero_si128()));
  }
  const auto low = static_cast<std::size_t>(_mm_cvtsi128_si64(total));
  const auto high = static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
  return low + high + count_lfs_portable(bytes.substr(i));
#else
  return count_lfs_portable(bytes);
#endif
}

std::string_view without_bom(std::string_view text) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
  return text;
}

Place place_of(std::string_view text, std::size_t offset) {
  const auto before = text.substr(0, offset);
  const auto last_lf = before.rfind('\n');
  const auto line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  return {count_lfs(before) + 1, count_chars(before.substr(line_start)) + 1};
}

std::string describe_char(std::string_view rest) {
  if (rest.empty()) return "end of line";
  const Decoded d = decode(rest);
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(d.code_point));
  if (d.code_point == '\t') return "tab (U+0009)";
  if (d.code_point == '\r') return "carriage return (U+000D)";
  if (d.code_point == 0x2028) return "line separator (U+2028)";
  if (d.code_point == 0x2029) return "paragraph separator (U+2029)";
  // C0, DEL and C1 (which a terminal may take for the start of an escape sequence).
  if (d.code_point < 0x20 || (d.code_point >= 0x7F && d.code_point < 0xA0)) {
    return std::string("control character ") + code;
  }
  std::string shown = "'";
  shown += rest.substr(0, d.length);
  shown += '\'';
  if (d.code_point >= 0x80) {
    shown += " (";
    shown += code;
    shown += ')';
  }
  return shown;
}

}  // namespace tamsel
