// LEB128 packing: every number comes back from its bytes, in as few bytes as it needs, and a
// string after its length.
#include "base/leb128.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tamsel::cli {
namespace {

TEST(Leb128, NumbersAndStringsComeBackFromTheirBytes) {
  // The values sit on both sides of a change in length: a byte carries seven bits, so 127 fits in
  // one and 128 takes two, 16383 fits in two and 16384 takes three.
  const std::uint64_t numbers[] = {0,
                                   1,
                                   127,
                                   128,
                                   300,
                                   16383,
                                   16384,
                                   std::uint64_t{1} << 35,
                                   std::numeric_limits<std::uint64_t>::max()};
  // With a sign, one byte reaches from -64 to 63, so -65 is the first here to need a second.
  const std::int64_t signs[] = {0,
                                -1,
                                1,
                                -64,
                                63,
                                -65,
                                std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max()};
  std::string out;
  for (const std::uint64_t n : numbers) append_number(out, n);
  for (const std::int64_t n : signs) append_signed(out, n);
  append_string(out, "a\0b" + std::string(200, 'x'));
  // Each read moves this pointer past what it read. The bytes carry no mark of their kind, so the
  // reads must follow the order of the appends.
  const char* at = out.data();
  for (const std::uint64_t n : numbers) {
    const char* const before = at;
    EXPECT_EQ(read_number(at), n);
    EXPECT_EQ(static_cast<std::size_t>(at - before), number_bytes(n)) << n;
  }
  for (const std::int64_t n : signs) EXPECT_EQ(read_signed(at), n);
  EXPECT_EQ(read_string(at), "a\0b" + std::string(200, 'x'));
  // Ending exactly here shows that no read stopped short or ran over.
  EXPECT_EQ(at, out.data() + out.size());
  EXPECT_EQ(number_bytes(127), 1u);
  EXPECT_EQ(number_bytes(128), 2u);
  // The first byte is the lowest: 0x01 + (0x02 << 8) + (0x03 << 16).
  EXPECT_EQ(little_endian_word("\x01\x02\x03", 3), 0x030201u);
}

}  // namespace
}  // namespace tamsel::cli
