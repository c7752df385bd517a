// The places of strings held elsewhere: each string found at its first place, whatever the
// table's size when it was filled, and nothing found that was not added.
#include "base/places.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamsel::cli {
namespace {

TEST(Places, FindEachStringAtItsFirstPlace) {
  std::vector<std::string> strings;
  for (int i = 0; i < 5000; ++i) strings.push_back("notes/" + std::to_string(i % 3000) + ".org");
  strings.push_back("");
  const auto key_of = [&](std::size_t i) { return std::string_view(strings[i]); };
  for (const std::size_t reserved : {std::size_t{0}, std::size_t{1}, strings.size()}) {
    Places places;
    EXPECT_EQ(places.find("notes/1.org", key_of), Places::none);
    places.reserve(reserved);
    for (std::size_t i = 0; i < strings.size(); ++i) places.add(i, key_of);
    for (std::size_t i = 0; i < strings.size(); ++i) {
      // A string added twice is found where it came first.
      EXPECT_EQ(places.find(strings[i], key_of), i < 3000 || i == 5000 ? i : i - 3000) << i;
    }
    for (const std::string missing : {"notes/3000.org", "notes/1.or", "x"}) {
      EXPECT_EQ(places.find(missing, key_of), Places::none) << missing;
    }
  }
}

}  // namespace
}  // namespace tamsel::cli
