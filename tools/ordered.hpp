// Work on many inputs across threads, reported in the inputs' order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tamsel::cli {

// Runs `work(i)` for every i below `count` on `threads` threads and hands each result to
// `report(i, result)` on the calling thread, in the order of i. The calling thread only
// reports: it looks for finished work a few times a second, calling `idle()` each time,
// and is woken early only when the last piece is done, so a run of many small files is not
// slowed by a wake-up per file.
template <typename Work, typename Report, typename Idle>
void run_ordered(std::size_t count, unsigned threads, Work work, Report report, Idle idle) {
  using Result = decltype(work(std::size_t{}));
  std::vector<std::optional<Result>> results(count);
  std::mutex mutex;
  std::condition_variable all_done;
  std::size_t next_to_take = 0;
  std::size_t finished = 0;
  std::vector<std::jthread> workers;
  for (unsigned t = 0; t < threads && t < count; ++t) {
    workers.emplace_back([&] {
      for (;;) {
        std::size_t i;
        {
          const std::lock_guard lock(mutex);
          if (next_to_take == count) return;
          i = next_to_take++;
        }
        Result result = work(i);
        const std::lock_guard lock(mutex);
        results[i].emplace(std::move(result));
        if (++finished == count) all_done.notify_one();
      }
    });
  }
  for (std::size_t next = 0; next < count;) {
    std::vector<Result> ready;
    {
      std::unique_lock lock(mutex);
      all_done.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished == count; });
      for (; next < count && results[next]; ++next) {
        ready.push_back(std::move(*results[next]));
        results[next].reset();
      }
    }
    for (std::size_t i = 0; i < ready.size(); ++i) report(next - ready.size() + i, ready[i]);
    idle();
  }
}

}  // namespace tamsel::cli
