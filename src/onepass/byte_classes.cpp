#include "byte_classes.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <tao/pegtl.hpp>

#include "tree/grammar.hpp"

namespace tamsel {
namespace {

// Whether `Rule` matches the one byte `c` (on its own, as a whole input).
template <typename Rule>
bool matches(char c) {
  tao::pegtl::memory_input<> in(&c, 1, "");
  return tao::pegtl::parse<tao::pegtl::seq<Rule, tao::pegtl::eof>>(in);
}

}  // namespace

const std::array<std::uint8_t, 256> byte_class = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < table.size(); ++b) {
    const char c = static_cast<char>(b);
    if (matches<grammar::words>(c)) table[b] |= word_char;
    if (matches<grammar::hashtag_target>(c)) table[b] |= letter_or_digit;
  }
  return table;
}();

namespace {

// Each different shape of row (which low nibbles are in the class) gets a bit: a row's high
// mask is its shape's bit, and a low nibble's mask holds the bits of every shape that has it.
NibbleSet make_nibble_set(ByteClass of) {
  NibbleSet set{};
  std::vector<std::uint16_t> shapes;
  for (unsigned high = 0; high < 16; ++high) {
    std::uint16_t shape = 0;
    for (unsigned low = 0; low < 16; ++low) {
      if ((byte_class[high * 16 + low] & of) != 0) shape |= static_cast<std::uint16_t>(1u << low);
    }
    if (shape == 0) continue;
    auto found = std::find(shapes.begin(), shapes.end(), shape);
    if (found == shapes.end()) {
      if (shapes.size() == 8) throw std::logic_error("byte class has more than eight row shapes");
      found = shapes.insert(shapes.end(), shape);
    }
    const auto bit = static_cast<std::uint8_t>(1u << (found - shapes.begin()));
    set.high[high] = bit;
    for (unsigned low = 0; low < 16; ++low) {
      if ((shape >> low) & 1u) set.low[low] |= bit;
    }
  }
  return set;
}

}  // namespace

const std::array<NibbleSet, 2> nibble_sets = {make_nibble_set(word_char),
                                              make_nibble_set(letter_or_digit)};

}  // namespace tamsel
