// Finding where a run of bytes of one class ends: byte by byte through `byte_class`, or
// sixteen bytes at a time on processors with a byte shuffle (SSSE3). The converter is built
// once for each and picks one when it runs (outline.cpp).
#pragma once

#include <bit>
#include <cstdint>

#include "byte_classes.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAMSEL_SSSE3 1
#endif

namespace tamsel {

// One byte at a time.
struct TableRuns {
  template <ByteClass Class>
  static const char* skip(const char* p, const char* end) noexcept {
    while (p != end && in_class(*p, Class)) ++p;
    return p;
  }

  // The first LF among the sixteen bytes at `p`, when the vector build finds one there
  // without a branch per byte; this build leaves line ends to the recognizer.
  static const char* lf_nearby(const char*, const char*) noexcept { return nullptr; }
};

#ifdef TAMSEL_SSSE3

// Sixteen bytes at a time: each byte's low and high nibble select a bit mask from the class's
// two nibble tables (nibble_sets), and the byte is in the class when the masks share a bit.
struct Ssse3Runs {
  template <ByteClass Class>
  [[gnu::target("ssse3")]] static const char* skip(const char* p, const char* end) noexcept {
    const NibbleSet& set = nibble_set<Class>();
    const __m128i low_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(set.low));
    const __m128i high_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(set.high));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i low = _mm_shuffle_epi8(low_table, _mm_and_si128(bytes, nibble));
      const __m128i high =
          _mm_shuffle_epi8(high_table, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
      const __m128i outside = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(outside));
      if (mask != 0) return p + std::countr_zero(mask);
      p += 16;
    }
    return TableRuns::skip<Class>(p, end);
  }

  // The first LF among the sixteen bytes at `p`, or nullptr when there is none or fewer
  // than sixteen bytes are left.
  [[gnu::target("ssse3")]] static const char* lf_nearby(const char* p, const char* end) noexcept {
    if (end - p < 16) return nullptr;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    return mask != 0 ? p + std::countr_zero(mask) : nullptr;
  }
};

#endif

}  // namespace tamsel
