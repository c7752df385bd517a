// The keyed hash of the process's tables: SipHash as its authors and CPython compute it,
// fed in parts or whole alike, and keyed so that strings crafted to share a slot under one
// key spread out under the process's.
#include "base/table_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/places.hpp"

namespace tamsel::cli {
namespace {

std::string counting(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// The reference vectors of the SipHash paper (key 00 01 .. 0f), SipHash-2-4.
TEST(SipHash, MatchesTheReferenceVectors) {
  const HashKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  EXPECT_EQ((SipHash<2, 4>(key).add("").value()), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ((SipHash<2, 4>(key).add(counting(15)).value()), 0xa129ca6149be45e5ULL);
}

// SipHash-1-3 with a key of zeros, as CPython hashes bytes with PYTHONHASHSEED=0.
TEST(SipHash, OneThreeMatchesCPython) {
  const struct {
    std::string bytes;
    std::uint64_t hash;
  } cases[] = {
      {"a", 0x407448d2b89b1813ULL},          {counting(7), 0x2f098ab0c751325aULL},
      {counting(8), 0xead411e67ebe2eeaULL},  {counting(15), 0xf30eb725bb91c9eaULL},
      {counting(64), 0x75e05fd5bbc870c6ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringHash(HashKey{}).add(c.bytes).value(), c.hash) << c.bytes.size();
  }
}

// A string hashed in parts, cut anywhere, is hashed as it is whole.
TEST(SipHash, OfPartsIsOfTheWhole) {
  const std::string whole = "/notes/folder/note0000001.org";
  for (std::size_t a = 0; a <= whole.size(); ++a) {
    for (std::size_t b = a; b <= whole.size(); ++b) {
      const std::string_view w(whole);
      StringHash parts;
      parts.add(w.substr(0, a)).add(w.substr(a, b - a)).add(w.substr(b));
      EXPECT_EQ(parts.value(), hash_key(whole)) << a << " " << b;
    }
  }
  EXPECT_NE(hash_key("ab"), hash_key(std::string_view("ab\0", 3)));
  EXPECT_NE(hash_key(""), hash_key(std::string_view("\0", 1)));
}

TEST(SipHash, TheProcessKeyIsDrawnAtRandom) {
  const HashKey& key = process_hash_key();
  EXPECT_TRUE(key.k0 != 0 || key.k1 != 0);
  EXPECT_EQ(&key, &process_hash_key());
  EXPECT_NE(hash_key("notes/a.org"), StringHash(HashKey{}).add("notes/a.org").value());
}

// Link targets chosen so that, under a key an attacker knows, all of them fall in one slot
// of a table of 4096: the table of places, keyed by the process, finds each in a few looks,
// where a table of the known key would look through them all (about 2,000 looks each).
TEST(SipHash, StringsCraftedForAKnownKeySpreadOutUnderTheProcesssKey) {
  constexpr std::uint64_t slots = 4096;
  const HashKey known{};
  std::vector<std::string> crafted;
  for (std::uint64_t n = 0; crafted.size() < 1500; ++n) {
    std::string target = "n" + std::to_string(n);
    if ((StringHash(known).add(target).value() & (slots - 1)) == 0) crafted.push_back(target);
  }
  std::size_t looks = 0;
  const auto key_of = [&](std::size_t i) {
    ++looks;
    return std::string_view(crafted[i]);
  };
  Places places;
  places.reserve(slots / 2);
  for (std::size_t i = 0; i < crafted.size(); ++i) places.add(i, key_of);
  for (std::size_t i = 0; i < crafted.size(); ++i) ASSERT_EQ(places.find(crafted[i], key_of), i);
  EXPECT_LT(looks, 10 * crafted.size());
}

}  // namespace
}  // namespace tamsel::cli
