// LEB128 packing: numbers and strings packed into bytes, as the site holds what it knows of
// every note of a tree at once; a number in as few bytes as it needs (unsigned LEB128, seven
// bits a byte, the lowest first; a signed one zigzag-encoded first), a string after its
// length; and a little-endian word of up to eight bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsel::cli {

inline void append_number(std::string& out, std::uint64_t number) {
  for (; number >= 0x80; number >>= 7) out += static_cast<char>(0x80 | (number & 0x7f));
  out += static_cast<char>(number);
}

inline std::size_t number_bytes(std::uint64_t number) noexcept {
  std::size_t bytes = 1;
  for (; number >= 0x80; number >>= 7) ++bytes;
  return bytes;
}

// The number at `at`, which is moved past it.
inline std::uint64_t read_number(const char*& at) noexcept {
  std::uint64_t number = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    number |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return number;
  }
}

// A signed number, its sign in its lowest bit, so that small ones of either sign are short.
inline void append_signed(std::string& out, std::int64_t number) {
  const auto bits = static_cast<std::uint64_t>(number);
  append_number(out, (bits << 1) ^ (number < 0 ? ~std::uint64_t{0} : 0));
}

inline std::int64_t read_signed(const char*& at) noexcept {
  const std::uint64_t bits = read_number(at);
  return static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
}

inline std::size_t signed_bytes(std::int64_t number) noexcept {
  const auto bits = static_cast<std::uint64_t>(number);
  return number_bytes((bits << 1) ^ (number < 0 ? ~std::uint64_t{0} : 0));
}

inline std::size_t string_bytes(std::string_view s) noexcept {
  return number_bytes(s.size()) + s.size();
}

inline void append_string(std::string& out, std::string_view s) {
  append_number(out, s.size());
  out += s;
}

// The string at `at`, which is moved past it.
inline std::string_view read_string(const char*& at) noexcept {
  const auto length = static_cast<std::size_t>(read_number(at));
  const std::string_view value(at, length);
  at += length;
  return value;
}

// The `size` bytes at `bytes` (at most eight) as a little-endian number, however the machine
// holds a word.
inline std::uint64_t little_endian_word(const char* bytes, std::size_t size) noexcept {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < size; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

}  // namespace tamsel::cli
