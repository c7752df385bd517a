// Work on many inputs across threads, reported in the inputs' order.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "io/each_index.hpp"

namespace tamsel::cli {

// What `run_ordered` does with each of its inputs, by name.
template <typename Result>
struct OrderedSteps {
  // The work on input i, on one of the threads.
  std::function<Result(std::size_t i)> work;
  // What is best done for many results at once (flushing their outputs to the disk), on the
  // thread that made them, before they are handed on.
  std::function<void(std::vector<std::pair<std::size_t, Result>>& results)> settle;
  // Reports the result of input i, on the calling thread, in the order of i.
  std::function<void(std::size_t i, Result& result)> report;
  // Called a few times a second while the calling thread waits.
  std::function<void()> idle;
  // The result of input i when its work, or the settling of its result, threw.
  std::function<Result(std::size_t i, std::exception_ptr error)> failed;
};

// Runs `steps.work(i)` for every i below `count` on `threads` threads, and hands each result
// to `steps.report(i, result)` on the calling thread, in the order of i.
//
// A thread takes up to `batch` inputs that follow each other at a time, and settles their
// results before it hands them on, so that work best done for many inputs at once is done by the
// threads, together, and what it finds is reported in order with the rest. The calling thread only
// reports: it looks for finished work a few times a second, calling `idle` each time, and is woken
// early only when all is done, so a run of many small files is not slowed by a wake-up per file.
//
// No exception leaves a thread: one thrown by `work(i)`, or by `settle` for each result it
// was given, becomes the result `failed(i, exception)`, reported in its place.
template <typename Result>
void run_ordered(std::size_t count, unsigned threads, std::size_t batch,
                 const OrderedSteps<Result>& steps) {
  std::vector<std::optional<Result>> results(count);
  std::mutex mutex;
  std::condition_variable all_done;
  std::size_t next_to_take = 0;
  std::size_t finished = 0;
  // A thread takes a batch of inputs that follow each other: the outputs of inputs that
  // follow each other lie mostly in one folder, and each thread then writes in a folder of
  // its own, rather than all of them in one, whose entries they would wait on in turn.
  // Small enough that every thread gets a few, however few the inputs.
  const std::size_t taken_at_once = std::clamp<std::size_t>(count / (std::max(threads, 1u) * 4), 1,
                                                            std::max<std::size_t>(batch, 1));
  const auto take = [&]() -> std::optional<std::pair<std::size_t, std::size_t>> {
    const std::lock_guard lock(mutex);
    if (next_to_take == count) return std::nullopt;
    const std::size_t first = next_to_take;
    next_to_take = std::min(count, first + taken_at_once);
    return std::pair{first, next_to_take};
  };
  // Settles what a thread gathered and puts it where the calling thread finds it.
  const auto hand_on = [&](std::vector<std::pair<std::size_t, Result>>& gathered) {
    try {
      steps.settle(gathered);
    } catch (...) {
      for (auto& [i, result] : gathered) result = steps.failed(i, std::current_exception());
    }
    const std::lock_guard lock(mutex);
    for (auto& [i, result] : gathered) results[i].emplace(std::move(result));
    finished += gathered.size();
    gathered.clear();
    if (finished == count) all_done.notify_one();
  };
  std::vector<std::jthread> workers;
  for (unsigned t = 0; t < threads && t < count; ++t) {
    workers.emplace_back([&] {
      std::vector<std::pair<std::size_t, Result>> gathered;
      while (const auto taken = take()) {
        for (std::size_t i = taken->first; i < taken->second; ++i) {
          try {
            gathered.emplace_back(i, steps.work(i));
          } catch (...) {
            gathered.emplace_back(i, steps.failed(i, std::current_exception()));
          }
        }
        hand_on(gathered);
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
    for (std::size_t i = 0; i < ready.size(); ++i) steps.report(next - ready.size() + i, ready[i]);
    steps.idle();
  }
}

}  // namespace tamsel::cli
