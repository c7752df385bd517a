// Work on many items at once: each index below a count, on a few threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace tamsel::cli {

// Runs `each(i)` for every i below `count` on up to `threads` threads, each taking the next
// `run` indices (many, where each is little work); returns when all are done. `each` must
// not throw.
template <typename Each>
void for_each_index(std::size_t count, unsigned threads, const Each& each, std::size_t run = 256) {
  std::mutex mutex;
  std::size_t next = 0;
  const auto work = [&] {
    for (;;) {
      std::size_t first = 0;
      {
        const std::lock_guard lock(mutex);
        if (next >= count) return;
        first = next;
        next += run;
      }
      for (std::size_t i = first; i < std::min(count, first + run); ++i) each(i);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads, (count + run - 1) / run);
  for (std::size_t t = 1; t < wanted; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace tamsel::cli
