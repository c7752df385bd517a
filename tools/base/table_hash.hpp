// The table hash: SipHash, the keyed hash of strings that the process's tables find strings
// by (its tables of open addressing, places.hpp, and its unordered containers): with a key
// drawn at random when the process starts, no one who writes a note or names a file can know
// which strings share a slot, so hostile text cannot make a table's lookups cost in the square
// of its size (as a fixed hash let 40,000 crafted link targets do). SipHash-1-3 serves the
// tables (the choice of Python and Rust for theirs); the rounds are parameters, so that the
// reference vectors of SipHash-2-4 test the construction. Bytes may come in any number of
// parts: the parts of a string give the hash of the string whole. Never written anywhere: a
// digest kept on disk needs a hash that stays the same from run to run.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamsel::cli {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// The process's key, drawn once from the kernel's random numbers.
const HashKey& process_hash_key() noexcept;

template <int CompressionRounds, int FinalRounds>
class SipHash {
 public:
  explicit SipHash(const HashKey& key = process_hash_key()) noexcept
      : v0_(key.k0 ^ 0x736f6d6570736575ULL),
        v1_(key.k1 ^ 0x646f72616e646f6dULL),
        v2_(key.k0 ^ 0x6c7967656e657261ULL),
        v3_(key.k1 ^ 0x7465646279746573ULL) {}

  SipHash& add(std::string_view bytes) noexcept {
    size_ += bytes.size();
    for (; pending_ != 0 && !bytes.empty(); bytes.remove_prefix(1)) take(bytes.front());
    for (; bytes.size() >= 8; bytes.remove_prefix(8)) compress(word_at(bytes.data()));
    for (const char c : bytes) take(c);
    return *this;
  }

  std::uint64_t value() const noexcept {
    SipHash end = *this;
    end.compress(end.word_ | (size_ << 56));
    end.v2_ ^= 0xff;
    for (int i = 0; i < FinalRounds; ++i) end.round();
    return end.v0_ ^ end.v1_ ^ end.v2_ ^ end.v3_;
  }

 private:
  // Eight bytes as a little-endian word, however the machine holds one.
  static std::uint64_t word_at(const char* bytes) noexcept {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    return word;
  }
  void take(char c) noexcept {
    word_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * pending_);
    if (++pending_ == 8) {
      compress(word_);
      word_ = 0;
      pending_ = 0;
    }
  }
  void compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    for (int i = 0; i < CompressionRounds; ++i) round();
    v0_ ^= m;
  }
  void round() noexcept {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13) ^ v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16) ^ v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21) ^ v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17) ^ v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t word_ = 0;  // the bytes not yet compressed, fewer than eight
  unsigned pending_ = 0;
  std::uint64_t size_ = 0;
};

// The hash of the process's tables.
using StringHash = SipHash<1, 3>;

inline std::size_t hash_key(std::string_view key) noexcept {
  return static_cast<std::size_t>(StringHash().add(key).value());
}

// For the standard library's unordered containers of strings and views.
struct TableHash {
  using is_transparent = void;  // a table of strings is asked of views
  std::size_t operator()(std::string_view key) const noexcept { return hash_key(key); }
};

}  // namespace tamsel::cli
