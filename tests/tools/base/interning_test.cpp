// String interning: a string is given one number whichever thread asks first and however
// many ask at once, and its number gives it back.
#include "base/interning.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tamsel::cli {
namespace {

TEST(Interning, EachStringHasOneNumberFromEveryThread) {
  constexpr int threads = 8;
  constexpr int strings = 4999;  // a prime: each thread's order passes every string
  std::vector<std::vector<std::uint32_t>> numbers(threads, std::vector<std::uint32_t>(strings));
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&numbers, t] {
      // Each thread in its own order, and some strings asked for twice in a row, as a walk of
      // one folder asks.
      for (int k = 0; k < strings; ++k) {
        const int s = (k * (2 * t + 1)) % strings;
        numbers[t][s] = interning::intern("/notes/folder" + std::to_string(s));
        EXPECT_EQ(interning::intern("/notes/folder" + std::to_string(s)), numbers[t][s]);
      }
    });
  }
  for (std::thread& thread : running) thread.join();
  for (int s = 0; s < strings; ++s) {
    for (int t = 1; t < threads; ++t) ASSERT_EQ(numbers[t][s], numbers[0][s]) << s;
    EXPECT_EQ(interning::text_of(numbers[0][s]), "/notes/folder" + std::to_string(s));
  }
  EXPECT_NE(numbers[0][1], numbers[0][2]);
  EXPECT_EQ(interning::text_of(interning::intern("")), "");
}

}  // namespace
}  // namespace tamsel::cli
