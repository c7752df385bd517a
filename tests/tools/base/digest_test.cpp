// The persisted digest: the value a record keeps for fixed bytes, which no build may change
// (a record's pages would all be taken to differ), and what tells two makings apart.
#include "base/digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamsel::cli {
namespace {

TEST(Digest, KeepsItsValueForFixedBytes) {
  Digest digest;
  digest.add("index.html").add("").add("tags/index.html").add(std::uint64_t{42});
  digest.add("a note's title, of more than eight bytes");
  EXPECT_EQ(digest.value(), 9382944792574760889ULL);
  EXPECT_EQ(Digest().value(), 14695981032226079745ULL);
}

TEST(Digest, TellsStringsApartByTheirLengthsToo) {
  EXPECT_NE(Digest().add("ab").add("c").value(), Digest().add("a").add("bc").value());
  EXPECT_NE(Digest().add("").value(), Digest().value());
  EXPECT_NE(Digest().add("a").value(), Digest().add(std::string_view("a\0", 2)).value());
}

}  // namespace
// A digest a record kept stands for what it was made of: its value is the same.
TEST(Digest, IsMadeAgainFromItsValue) {
  for (const std::string_view bytes :
       {"", "a", "what a page is made of", "\xff\xff\xff\xff\xff\xff\xff\xff\x01"}) {
    const Digest made = Digest().add(bytes).add(std::uint64_t{42});
    EXPECT_EQ(Digest::of_value(made.value()).value(), made.value()) << bytes;
  }
  for (const std::uint64_t value : {std::uint64_t{0}, ~std::uint64_t{0}, std::uint64_t{1} << 63}) {
    EXPECT_EQ(Digest::of_value(value).value(), value);
  }
}

}  // namespace tamsel::cli
