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

namespace target_masks {

// Where "http" begins, given where each of its letters stands, and where the target's bytes
// stand (`in`): bytes after the target may hold anything.
constexpr std::uint64_t http_at(std::uint64_t h, std::uint64_t t, std::uint64_t p,
                                std::uint64_t in) noexcept {
  t &= in;
  return h & t >> 1 & t >> 2 & (p & in) >> 3;
}

constexpr std::uint64_t bytes_of(std::size_t size) noexcept {
  return size == short_target ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
}

}  // namespace target_masks

// The target of `size` bytes at `target`, at most `short_target`, one byte at a time.
inline TargetBytes target_bytes_portable(const char* target, std::size_t size) noexcept {
  std::uint64_t h = 0;
  std::uint64_t t = 0;
  std::uint64_t p = 0;
  TargetBytes bytes;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(target[i]);
    h |= std::uint64_t{c == 'h'} << i;
    t |= std::uint64_t{c == 't'} << i;
    p |= std::uint64_t{c == 'p'} << i;
    bytes.encoded |= std::uint64_t{!unreserved(c)} << i;
    bytes.escaped |= std::uint64_t{!html_entity(static_cast<char>(c)).empty()} << i;
  }
  bytes.http = target_masks::http_at(h, t, p, target_masks::bytes_of(size)) != 0;
  return bytes;
}

#ifdef __SSE2__
// The same, sixteen bytes at a time: the bytes up to the next multiple of sixteen after the
// target are read, and must be readable.
inline TargetBytes target_bytes_sse2(const char* target, std::size_t size) noexcept {
  const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  // Whether each byte lies in [low, high], compared without sign.
  const auto within = [](__m128i bytes, char low, char high) {
    const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(static_cast<char>(high - low))), above);
  };
  const auto bits = [](__m128i set, std::size_t at) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(set))} << at;
  };
  std::uint64_t h = 0;
  std::uint64_t t = 0;
  std::uint64_t p = 0;
  std::uint64_t kept = 0;
  std::uint64_t escaped = 0;
  for (std::size_t at = 0; at < size; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + at));
    h |= bits(is(bytes, 'h'), at);
    t |= bits(is(bytes, 't'), at);
    p |= bits(is(bytes, 'p'), at);
    // Setting the bit 0x20 makes every upper-case letter lower-case and no other byte a letter.
    const __m128i letter = within(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i mark =
        _mm_or_si128(_mm_or_si128(within(bytes, '-', '.'), is(bytes, '_')), is(bytes, '~'));
    kept |= bits(_mm_or_si128(_mm_or_si128(letter, within(bytes, '0', '9')), mark), at);
    const __m128i entity =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is(bytes, '&'), is(bytes, '<')), is(bytes, '>')),
                     _mm_or_si128(is(bytes, '\''), is(bytes, '"')));
    escaped |= bits(entity, at);
  }
  const std::uint64_t in = target_masks::bytes_of(size);
  return {target_masks::http_at(h, t, p, in) != 0, ~kept & in, escaped & in};
}
#endif

// The classification this processor runs.
inline TargetBytes target_bytes(const char* target, std::size_t size) noexcept {
#ifdef __SSE2__
  return target_bytes_sse2(target, size);
#else
  return target_bytes_portable(target, size);
#endif
}

}  // namespace tamsel
