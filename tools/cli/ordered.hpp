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

// The state of one `run_ordered`, shared by its threads under `mutex_`.
template <typename Result>
class OrderedRun {
 public:
  OrderedRun(std::size_t count, unsigned threads, std::size_t batch,
             const OrderedSteps<Result>& steps)
      : count_(count),
        threads_(std::max(threads, 1u)),
        steps_(steps),
        // A thread takes a batch of inputs that follow each other: the outputs of inputs that
        // follow each other lie mostly in one folder, and each thread then writes in a folder
        // of its own, rather than all of them in one, whose entries they would wait on in
        // turn. Small enough that every thread gets a few, however few the inputs.
        taken_at_once_(
            std::clamp<std::size_t>(count / (threads_ * 4), 1, std::max<std::size_t>(batch, 1))),
        // The results not yet reported, from the first of them on: no thread takes inputs
        // beyond this many past it, so that the results held wait on the slowest batch, not
        // on the tree.
        window_(taken_at_once_ * threads_ * 2) {}

  void run() {
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads_ && t < count_; ++t) workers.emplace_back([this] { work(); });
    report();
  }

 private:
  // A thread's loop: batches taken, worked on and handed on, until none is left.
  void work() {
    std::vector<std::pair<std::size_t, Result>> gathered;
    while (const auto taken = take()) {
      for (std::size_t i = taken->first; i < taken->second; ++i) {
        try {
          gathered.emplace_back(i, steps_.work(i));
        } catch (...) {
          gathered.emplace_back(i, steps_.failed(i, std::current_exception()));
        }
      }
      hand_on(gathered);
    }
  }

  // The next batch, waiting for room in the window; nothing when all is taken.
  std::optional<std::pair<std::size_t, std::size_t>> take() {
    std::unique_lock lock(mutex_);
    while (next_to_take_ != count_ && next_to_take_ - first_unreported_ >= window_) {
      ++held_up_;
      reportable_.notify_one();
      room_.wait(lock);
      --held_up_;
    }
    if (next_to_take_ == count_) return std::nullopt;
    const std::size_t first = next_to_take_;
    next_to_take_ = std::min(count_, first + taken_at_once_);
    waiting_.resize(next_to_take_ - first_waiting_);
    return std::pair{first, next_to_take_};
  }

  // Settles what a thread gathered and puts it where the calling thread finds it.
  void hand_on(std::vector<std::pair<std::size_t, Result>>& gathered) {
    try {
      steps_.settle(gathered);
    } catch (...) {
      for (auto& [i, result] : gathered) result = steps_.failed(i, std::current_exception());
    }
    const std::lock_guard lock(mutex_);
    for (auto& [i, result] : gathered) waiting_[i - first_waiting_].emplace(std::move(result));
    finished_ += gathered.size();
    gathered.clear();
    if (finished_ == count_ || held_up_ != 0) reportable_.notify_one();
  }

  // The calling thread's loop: what is finished, reported in order, until all is.
  void report() {
    for (std::size_t next = 0; next < count_;) {
      std::vector<Result> ready;
      {
        std::unique_lock lock(mutex_);
        reportable_.wait_for(lock, std::chrono::milliseconds(100), [&] {
          return finished_ == count_ || (held_up_ != 0 && !waiting_.empty() && waiting_.front());
        });
        for (; !waiting_.empty() && waiting_.front(); waiting_.pop_front()) {
          ready.push_back(std::move(*waiting_.front()));
        }
        first_waiting_ += ready.size();
      }
      for (std::size_t i = 0; i < ready.size(); ++i) steps_.report(next + i, ready[i]);
      next += ready.size();
      // Results taken out to be reported hold their room until they are: reporting a batch
      // may take as long as making one.
      if (!ready.empty()) {
        const std::lock_guard lock(mutex_);
        first_unreported_ = next;
        room_.notify_all();
      }
      steps_.idle();
    }
  }

  const std::size_t count_;
  const unsigned threads_;
  const OrderedSteps<Result>& steps_;
  const std::size_t taken_at_once_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable reportable_;  // the calling thread's: all is done, or a thread waits
  std::condition_variable room_;        // the threads': results were reported
  std::deque<std::optional<Result>> waiting_;
  std::size_t first_waiting_ = 0;     // the input of `waiting_.front()`
  std::size_t first_unreported_ = 0;  // the first input whose result is not yet reported
  std::size_t next_to_take_ = 0;
  std::size_t finished_ = 0;
  std::size_t held_up_ = 0;  // threads waiting for room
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
  OrderedRun<Result>(count, threads, batch, steps).run();
}

}  // namespace tamsel::cli
