// An arena (a bump allocator): bytes handed out one run after another from large blocks,
// which stay where they are until the whole is let go of, for the many small things a run
// holds at once (a tree's inputs, a record's entries) without an allocation of each. A run
// larger than a quarter of a block is given a block of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tamsel::cli {

class Arena {
 public:
  explicit Arena(std::size_t block) noexcept : block_(block) {}
  Arena(Arena&&) noexcept = default;
  Arena& operator=(Arena&&) noexcept = default;

  // Room for `size` bytes, not yet written; a run larger than a quarter of a block is given a
  // block of its own, so that little of a block is left unused.
  char* take(std::size_t size) {
    if (size > block_ / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      return blocks_.back().get();
    }
    if (size > left_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_));
      free_ = blocks_.back().get();
      left_ = block_;
    }
    char* const at = free_;
    free_ += size;
    left_ -= size;
    return at;
  }

  // Takes over the blocks of `other`: what was handed out of them stays where it is.
  void adopt(Arena&& other) {
    for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
    other.blocks_.clear();
    other.left_ = 0;
  }

 private:
  std::size_t block_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // in the last block but those of a run of their own
  std::size_t left_ = 0;  // there
};

}  // namespace tamsel::cli
