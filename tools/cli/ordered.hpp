// Work on many inputs across threads, reported in the inputs' order.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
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
// early only when all is done or a thread waits for it, so a run of many small files is not slowed
// by a wake-up per file. Results wait to be reported for a few batches a thread at most, so the
// memory they hold does not grow with `count`.
//
// No exception leaves a thread: one thrown by `work(i)`, or by `settle` for each result it
// was given, becomes the result `failed(i, exception)`, reported in its place.
template <typename Result>
void run_ordered(std::size_t count, unsigned threads, std::size_t batch,
                 const OrderedSteps<Result>& steps) {
  threads = std::max(threads, 1u);
  // A thread takes a batch of inputs that follow each other: the outputs of inputs that
  // follow each other lie mostly in one folder, and each thread then writes in a folder of
  // its own, rather than all of them in one, whose entries they would wait on in turn.
  // Small enough that every thread gets a few, however few the inputs.
  const std::size_t taken_at_once =
      std::clamp<std::size_t>(count / (threads * 4), 1, std::max<std::size_t>(batch, 1));
  // The results not yet reported, from the first of them on: no thread takes inputs beyond
  // this many past it, so that the results held wait on the slowest batch, not on the tree.
  const std::size_t window = taken_at_once * threads * 2;
  std::deque<std::optional<Result>> waiting;
  std::size_t first_waiting = 0;     // the input of `waiting.front()`
  std::size_t first_unreported = 0;  // the first input whose result is not yet reported
  std::mutex mutex;
  std::condition_variable reportable;  // the calling thread's: all is done, or a thread waits
  std::condition_variable room;        // the threads': results were reported
  std::size_t next_to_take = 0;
  std::size_t finished = 0;
  std::size_t held_up = 0;  // threads waiting for room
  const auto take = [&]() -> std::optional<std::pair<std::size_t, std::size_t>> {
    std::unique_lock lock(mutex);
    while (next_to_take != count && next_to_take - first_unreported >= window) {
      ++held_up;
      reportable.notify_one();
      room.wait(lock);
      --held_up;
    }
    if (next_to_take == count) return std::nullopt;
    const std::size_t first = next_to_take;
    next_to_take = std::min(count, first + taken_at_once);
    waiting.resize(next_to_take - first_waiting);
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
    for (auto& [i, result] : gathered) waiting[i - first_waiting].emplace(std::move(result));
    finished += gathered.size();
    gathered.clear();
    if (finished == count || held_up != 0) reportable.notify_one();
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
      reportable.wait_for(lock, std::chrono::milliseconds(100), [&] {
        return finished == count || (held_up != 0 && !waiting.empty() && waiting.front());
      });
      for (; !waiting.empty() && waiting.front(); waiting.pop_front()) {
        ready.push_back(std::move(*waiting.front()));
      }
      first_waiting += ready.size();
    }
    for (std::size_t i = 0; i < ready.size(); ++i) steps.report(next + i, ready[i]);
    next += ready.size();
    // Results taken out to be reported hold their room until they are: reporting a batch
    // may take as long as making one.
    if (!ready.empty()) {
      const std::lock_guard lock(mutex);
      first_unreported = next;
      room.notify_all();
    }
    steps.idle();
  }
}

}  // namespace tamsel::cli
