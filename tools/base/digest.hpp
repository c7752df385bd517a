// The persisted digest: a 64-bit digest of strings and numbers that a site's record keeps of
// what each page is made of, so that a later run knows whether a page would change without
// making it. Unlike the table hash it is fixed, run after run and machine after machine: its
// words are read as little-endian wherever it runs, and a test holds its value for fixed
// bytes. Not a defence against a hostile note (a collision leaves a page stale, and a note's
// author can change its page anyway); a record from a build with another digest is not
// trusted, as the build's ID is in the record.
#pragma once

#include <cstdint>
#include <string_view>

#include "leb128.hpp"

namespace tamsel::cli {

class Digest {
 public:
  // Each string taken with its length, eight bytes at a time.
  Digest& add(std::string_view bytes) noexcept {
    mix(bytes.size());
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) mix(little_endian_word(bytes.data() + at, 8));
    if (at < bytes.size()) mix(little_endian_word(bytes.data() + at, bytes.size() - at));
    return *this;
  }
  Digest& add(std::uint64_t number) noexcept {
    mix(number);
    return *this;
  }
  std::uint64_t value() const noexcept { return value_ ^ (value_ >> 29); }
  // The digest whose value is `value`, as a record kept it: what it was made of is known to
  // be as it was.
  static Digest of_value(std::uint64_t value) noexcept {
    Digest digest;
    digest.value_ = value ^ (value >> 29) ^ (value >> 58);  // the inverse of value()'s shift
    return digest;
  }

 private:
  void mix(std::uint64_t word) noexcept {
    value_ = (value_ ^ word) * 0x9E3779B97F4A7C15ULL;
    value_ ^= value_ >> 32;
  }
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

}  // namespace tamsel::cli
