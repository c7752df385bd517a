// Finding where a run of bytes of one class ends: byte by byte through `byte_class`, or
// sixteen bytes at a time on processors with a byte shuffle (SSSE3), whose blocks are
// classified 32 bytes at a time where AVX2 is there too. The converter is built once for each
// and picks one when it runs (outline.cpp).
//
// A runs object lives for one call of the converter and is told where each line starts
// (`start`). The vector one keeps its class tables in registers for the whole call, and
// classifies the start of every line once (below); it also classifies a block of 64 bytes at
// once into masks (`block`), from which the converter takes text of short lines.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "byte_classes.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAMSEL_SSSE3 1
#endif

namespace tamsel {

// The bytes a block holds.
constexpr int block_size = 64;

// A block classified: bit i of each mask for byte i.
struct LineMasks {
  std::uint64_t lfs;
  std::uint64_t stars;
  std::uint64_t outside_words;  // the bytes that are no word-run characters
};

// One byte at a time.
struct TableRuns {
  // Whether the converter takes the text a block of `LineMasks` at a time. Classifying a
  // block a byte at a time costs more than it saves wherever lines are long.
  static constexpr bool by_blocks = false;

  void start(const char*, const char*) noexcept {}

  template <ByteClass Class>
  const char* skip(const char* p, const char* end) const noexcept {
    while (p != end && in_class(*p, Class)) ++p;
    return p;
  }

  // The LF that ends the line `start` was given, where the vector build has already seen it;
  // this build leaves line ends to the recognizer.
  const char* lf_seen() const noexcept { return nullptr; }
};

#ifdef TAMSEL_SSSE3

// Sixteen bytes at a time: each byte's low and high nibble select a bit mask from the class's
// two nibble tables (nibble_sets), and the byte is in the class when the masks share a bit.
//
// The first bytes of a line, up to 64, are classified once into masks of the bytes that end
// a word run and of the LFs: a run that ends among them is found by a bit scan, however many
// runs the line has.
class Ssse3Runs {
 public:
  [[gnu::target("ssse3")]] Ssse3Runs() noexcept
      : word_(tables(nibble_set<word_char>())),
        letter_or_digit_(tables(nibble_set<letter_or_digit>())) {}

  static constexpr bool by_blocks = true;

  // The block at `p` classified.
  [[gnu::target("ssse3")]] LineMasks block(const char* p) const noexcept {
    LineMasks masks{0, 0, 0};
    for (int at = 0; at < block_size; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const auto is = [&bytes](char c) {
        return std::uint64_t{
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))))};
      };
      masks.lfs |= is('\n') << at;
      masks.stars |= is('*') << at;
      masks.outside_words |= std::uint64_t{outside(bytes, word_)} << at;
    }
    return masks;
  }

  // Starts at the line at byte `at` of the block at `block`, whose `masks` are known, in a
  // text that ends at `end`.
  void start_in(const LineMasks& masks, const char* block, int at, const char* end) noexcept {
    window_ = block + at;
    covered_ = static_cast<std::size_t>(block_size - at);
    text_end_ = end;
    outside_words_ = masks.outside_words >> at;
    lfs_ = masks.lfs >> at;
  }

  // Classifies the first sixteen bytes of the line at `line`, and where they hold no LF, the
  // first 64: what is read past its end costs less than a branch on its length would.
  [[gnu::target("ssse3")]] void start(const char* line, const char* end) noexcept {
    window_ = line;
    covered_ = 0;
    text_end_ = end;
    outside_words_ = 0;
    lfs_ = 0;
    if (end - line < static_cast<std::ptrdiff_t>(window_size)) {
      if (end - line >= 16) classify(0);
      return;
    }
    classify(0);
    if (lfs_ == 0) {
      classify(16);
      classify(32);
      classify(48);
    }
  }

  // Where the run of `Class` from `p` ends, before `end`: the text's end or the LF that ends
  // the line `start` was given, which no run goes past.
  template <ByteClass Class>
  [[gnu::target("ssse3")]] const char* skip(const char* p, const char* end) const noexcept {
    if constexpr (Class == word_char) {
      if (const char* const stop = stop_in_window(p)) return stop;
    }
    return skip_in_text<Class>(p, end);
  }

  // The first LF among the bytes of the line classified so far, or nullptr.
  const char* lf_seen() const noexcept {
    return lfs_ != 0 ? window_ + std::countr_zero(lfs_) : nullptr;
  }

 protected:
  static constexpr std::size_t window_size = 64;

  // Where a run of word-run characters from `p` ends in the window, or nullptr where the
  // window does not hold its end; `p` is then moved past the window if the window holds it.
  const char* stop_in_window(const char*& p) const noexcept {
    const auto offset = static_cast<std::size_t>(p - window_);
    if (offset < covered_) {
      const std::uint64_t ends = outside_words_ >> offset;
      if (ends != 0) return p + std::countr_zero(ends);
      p = window_ + covered_;
    }
    return nullptr;
  }

  // Where the run of `Class` from `p` ends, read from the text sixteen bytes at a time.
  template <ByteClass Class>
  [[gnu::target("ssse3")]] const char* skip_in_text(const char* p, const char* end) const noexcept {
    const Tables& set = tables_of<Class>();
    while (end - p >= 16) {
      const auto ends = outside(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), set);
      if (ends != 0) return p + std::countr_zero(ends);
      p += 16;
    }
    // What is left before `end`, which cuts the run short as a line's end does, is read in
    // one step where the text goes on: what the step reads past `end` is no part of the run.
    if (text_end_ - p >= 16) {
      const auto ends = outside(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), set);
      return ends != 0 ? std::min(p + std::countr_zero(ends), end) : end;
    }
    return TableRuns{}.skip<Class>(p, end);
  }

  struct Tables {
    __m128i low;
    __m128i high;
  };

  template <ByteClass Class>
  const Tables& tables_of() const noexcept {
    return Class == word_char ? word_ : letter_or_digit_;
  }

  [[gnu::target("ssse3")]] static Tables tables(const NibbleSet& set) noexcept {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.low)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(set.high))};
  }

  // A bit for each of the sixteen `bytes` that is not in the class of `set`.
  [[gnu::target("ssse3")]] static unsigned outside(__m128i bytes, const Tables& set) noexcept {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_shuffle_epi8(set.low, _mm_and_si128(bytes, nibble));
    const __m128i high =
        _mm_shuffle_epi8(set.high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(none));
  }

  // Classifies the sixteen bytes of the window at `at`, which follow those classified.
  [[gnu::target("ssse3")]] void classify(std::size_t at) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window_ + at));
    const auto lfs = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    outside_words_ |= std::uint64_t{outside(bytes, word_)} << at;
    lfs_ |= std::uint64_t{static_cast<unsigned>(lfs)} << at;
    covered_ = at + 16;
  }

  Tables word_;
  Tables letter_or_digit_;

 private:
  const char* window_ = nullptr;     // the line's start, and the window's
  std::size_t covered_ = 0;          // how many bytes of the window are classified
  const char* text_end_ = nullptr;   // how far the text may be read
  std::uint64_t outside_words_ = 0;  // a bit for each of them that is no word-run character
  std::uint64_t lfs_ = 0;            // and for each LF
};

// The same, but that a block, and a long run, is classified 32 bytes at a time, on processors
// with AVX2.
class Avx2Runs : public Ssse3Runs {
 public:
  template <ByteClass Class>
  [[gnu::target("avx2")]] const char* skip(const char* p, const char* end) const noexcept {
    if constexpr (Class == word_char) {
      if (const char* const stop = stop_in_window(p)) return stop;
    }
    if (end - p >= 32) {
      const Tables& set = tables_of<Class>();
      const __m256i low = _mm256_broadcastsi128_si256(set.low);
      const __m256i high = _mm256_broadcastsi128_si256(set.high);
      do {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (const std::uint64_t ends = bits(outside(bytes, low, high))) {
          return p + std::countr_zero(ends);
        }
        p += 32;
      } while (end - p >= 32);
    }
    return skip_in_text<Class>(p, end);
  }

  [[gnu::target("avx2")]] LineMasks block(const char* p) const noexcept {
    const __m256i low = _mm256_broadcastsi128_si256(word_.low);
    const __m256i high = _mm256_broadcastsi128_si256(word_.high);
    LineMasks masks{0, 0, 0};
    for (int at = 0; at < block_size; at += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
      const __m256i lfs = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'));
      const __m256i stars = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('*'));
      masks.lfs |= bits(lfs) << at;
      masks.stars |= bits(stars) << at;
      masks.outside_words |= bits(outside(bytes, low, high)) << at;
    }
    return masks;
  }

 private:
  // The bytes of 32 that are not in the class whose nibble tables `low` and `high` hold, as
  // `Ssse3Runs::outside` finds them in sixteen.
  [[gnu::target("avx2")]] static __m256i outside(__m256i bytes, __m256i low,
                                                 __m256i high) noexcept {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i in_low = _mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble));
    const __m256i in_high =
        _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    return _mm256_cmpeq_epi8(_mm256_and_si256(in_low, in_high), _mm256_setzero_si256());
  }

  [[gnu::target("avx2")]] static std::uint64_t bits(__m256i set) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(set));
  }
};

#endif

}  // namespace tamsel
