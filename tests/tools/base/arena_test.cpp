// The arena: runs handed out one after another stay where they were written, a run of a
// block of its own among them, and through a move and an adoption of another arena.
#include "base/arena.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tamsel::cli {
namespace {

TEST(Arena, RunsStayWhereTheyWereWrittenWhateverTheirSize) {
  Arena arena(64);
  std::vector<std::pair<char*, std::string>> runs;
  // Small runs fill blocks; one over a quarter of a block gets a block of its own, between
  // two small ones that share a block.
  for (const std::size_t size : {10u, 10u, 17u, 200u, 5u, 16u, 63u, 1u, 1000u, 3u}) {
    std::string bytes(size, static_cast<char>('a' + runs.size()));
    char* const at = arena.take(size);
    std::memcpy(at, bytes.data(), size);
    runs.emplace_back(at, bytes);
  }
  Arena other(64);
  char* const adopted = other.take(20);
  std::memcpy(adopted, "adopted by the other.", 20);
  arena.adopt(std::move(other));
  Arena moved = std::move(arena);
  for (const auto& [at, bytes] : runs) EXPECT_EQ(std::string(at, bytes.size()), bytes);
  EXPECT_EQ(std::string(adopted, 20), "adopted by the other");
  // Runs of one block follow each other; the large ones lie apart.
  EXPECT_EQ(runs[1].first, runs[0].first + 10);
  EXPECT_EQ(runs[4].first, runs[1].first + 10);
  EXPECT_EQ(runs[5].first, runs[4].first + 5);
}

}  // namespace
}  // namespace tamsel::cli
