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
}  // namespace tamsel::cli
