// A short link target's bytes classified all at once for the address writer: whether it
// holds "http", and which of its bytes percent-encoding or HTML escaping would replace. The
// writer then decides with one test and copies the runs between the bytes replaced, where
// searching, testing and mapping byte by byte took a branch on every length and position.
//
// Sixteen bytes at a time where the processor has SSE2 (every x86-64 does), one at a time
// elsewhere; both are built on x86-64, so that the tests hold the one to the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "percent_encoding.hpp"
#include "text.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tamsel {

// Bit i of each mask stands for byte i of the target.
struct TargetBytes {
  bool http = false;          // whether "http" occurs in the target
  std::uint64_t encoded = 0;  // the bytes a relative reference percent-encodes
  std::uint64_t escaped = 0;  // the bytes HTML escapes
};

// The longest target classified at once: its masks fill a word.
constexpr std::size_t short_target = 64;

// The bits of a target of `size` bytes.
constexpr std::uint64_t target_bits(std::size_t size) noexcept {
  return size == short_target ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
}

// The target of `size` bytes at `target`, at most `short_target`, one byte at a time.
inline TargetBytes target_bytes_portable(const char* target, std::size_t size) noexcept {
  TargetBytes bytes;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(target[i]);
    bytes.encoded |= std::uint64_t{!unreserved(c)} << i;
    bytes.escaped |= std::uint64_t{!html_entity(static_cast<char>(c)).empty()} << i;
  }
  bytes.http = std::string_view(target, size).find("http") != std::string_view::npos;
  return bytes;
}

#ifdef __SSE2__
// The same, sixteen bytes at a time, for a target whose bytes are all word-run characters, as
// a link's target is: of those, percent-encoding keeps the letters, the digits, "-", "." and
// "_", and replaces the others, which lie below "0" or between "9" and "A"; HTML escapes "&",
// "'" and the double quote. The bytes up to three past the next multiple of sixteen after the
// target are read, and must be readable.
inline TargetBytes target_bytes_sse2(const char* target, std::size_t size) noexcept {
  const auto load = [target](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + at));
  };
  const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  const auto bits = [](__m128i set, std::size_t at) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(set))} << at;
  };
  std::uint64_t http = 0;
  std::uint64_t encoded = 0;
  std::uint64_t escaped = 0;
  for (std::size_t at = 0; at < size; at += 16) {
    const __m128i bytes = load(at);
    // Where "http" begins: the same place of four loads one byte apart.
    http |= bits(_mm_and_si128(_mm_and_si128(is(bytes, 'h'), is(load(at + 1), 't')),
                               _mm_and_si128(is(load(at + 2), 't'), is(load(at + 3), 'p'))),
                 at);
    const __m128i below_digits = _mm_cmplt_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i dash_or_dot = _mm_or_si128(is(bytes, '-'), is(bytes, '.'));
    const __m128i after_digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('9')),
                                               _mm_cmplt_epi8(bytes, _mm_set1_epi8('A')));
    encoded |= bits(_mm_or_si128(_mm_andnot_si128(dash_or_dot, below_digits), after_digits), at);
    escaped |=
        bits(_mm_or_si128(_mm_or_si128(is(bytes, '&'), is(bytes, '\'')), is(bytes, '"')), at);
  }
  // "http" is found where all four of its bytes are the target's.
  const std::uint64_t in = target_bits(size);
  return {(http & in >> 3) != 0, encoded & in, escaped & in};
}
#endif

// The classification this processor runs, of a target of word-run characters.
inline TargetBytes target_bytes(const char* target, std::size_t size) noexcept {
#ifdef __SSE2__
  return target_bytes_sse2(target, size);
#else
  return target_bytes_portable(target, size);
#endif
}

}  // namespace tamsel
