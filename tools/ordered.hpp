// Work on many inputs across threads, reported in the inputs' order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tamsel::cli {

// Runs `work(i)` for every i below `count` on `threads` threads, and hands each result to
// `report(i, result)` on the calling thread, in the order of i.
//
// A thread gathers up to `batch` results and passes them to `settle(results)` before it
// hands them on, so that work best done for many inputs at once (flushing their outputs to
// the disk) is done by the threads, together, and what it finds is reported in order with
// the rest. The calling thread only reports: it looks for finished work a few times a
// second, calling `idle()` each time, and is woken early only when all is done, so a run of
// many small files is not slowed by a wake-up per file.
//
// No exception leaves a thread: one thrown by `work(i)`, or by `settle` for each result it
// was given, becomes the result `failed(i, exception)`, reported in its place.
template <typename Work, typename Settle, typename Report, typename Idle, typename Failed>
void run_ordered(std::size_t count, unsigned threads, std::size_t batch, Work work, Settle settle,
                 Report report, Idle idle, Failed failed) {
  using Result = decltype(work(std::size_t{}));
  std::vector<std::optional<Result>> results(count);
  std::mutex mutex;
  std::condition_variable all_done;
  std::size_t next_to_take = 0;
  std::size_t finished = 0;
  const auto settled = [&](std::vector<std::pair<std::size_t, Result>>& gathered) {
    try {
      settle(gathered);
    } catch (...) {
      for (auto& [i, result] : gathered) result = failed(i, std::current_exception());
    }
  };
  std::vector<std::jthread> workers;
  for (unsigned t = 0; t < threads && t < count; ++t) {
    workers.emplace_back([&] {
      std::vector<std::pair<std::size_t, Result>> gathered;
      for (;;) {
        std::optional<std::size_t> taken;
        {
          const std::lock_guard lock(mutex);
          if (next_to_take != count) taken = next_to_take++;
        }
        if (taken) {
          try {
            gathered.emplace_back(*taken, work(*taken));
          } catch (...) {
            gathered.emplace_back(*taken, failed(*taken, std::current_exception()));
          }
        }
        if (gathered.empty() || (taken && gathered.size() < batch)) {
          if (!taken) return;
          continue;
        }
        settled(gathered);
        const std::lock_guard lock(mutex);
        for (auto& [i, result] : gathered) results[i].emplace(std::move(result));
        finished += gathered.size();
        gathered.clear();
        if (finished == count) all_done.notify_one();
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
