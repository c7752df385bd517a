// Which bytes the grammar's one-character tests accept, as a table the line recognizer scans
// with. The table is read off the grammar itself, by matching its rules against every byte
// value, so the character sets stay written down once, in grammar.hpp.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tamsel {

enum ByteClass : std::uint8_t {
  word_char = 1,        // a word-run character: what `words` matches
  letter_or_digit = 2,  // what a hashtag target is made of
};

// The `ByteClass` bits of every byte value. No byte of 0x80 or above is in any class: a
// character outside ASCII never matches a rule of the grammar.
extern const std::array<std::uint8_t, 256> byte_class;

inline bool in_class(char c, ByteClass of) noexcept {
  return (byte_class[static_cast<unsigned char>(c)] & of) != 0;
}

// A byte class as two tables of bit masks, indexed by a byte's low and its high four bits:
// the byte is in the class when the two masks it selects share a bit. That is the form a
// vector byte shuffle can test sixteen bytes at once in.
struct NibbleSet {
  std::uint8_t low[16];
  std::uint8_t high[16];
};

// Both classes in that form, in the order of their bits. Any class whose sixteen rows (the
// bytes that share their high four bits) take no more than eight shapes has it.
extern const std::array<NibbleSet, 2> nibble_sets;

template <ByteClass Class>
const NibbleSet& nibble_set() noexcept {
  return nibble_sets[std::countr_zero(static_cast<unsigned>(Class))];
}

}  // namespace tamsel
