// The runner behind tamsel's many inputs: results reported in the inputs' order whatever
// finishes first, an exception in one task reported for that task alone, and the results
// waiting to be reported bounded by the threads' batches, not by the number of tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/ordered.hpp"

namespace tamsel::cli {
namespace {

// Drives `run_ordered` with tasks of random length and records what it reports, so that order,
// failures and backlog can be checked afterwards. `run` supplies the callbacks: `work` makes a
// result, `settle` sees a gathered batch, `report` appends to a `Ran`, and `failed` turns an
// exception into a result's text. Each test passes its own work and settling, then compares
// `reported` with `upto` and the results with what each index should give.
struct Ran {
  std::vector<std::size_t> reported;
  std::vector<std::string> results;
  std::size_t most_waiting = 0;  // results made and not yet reported, at most
};

// Runs `count` tasks that take a random while, `work(i)` deciding each one's result.
template <typename Work, typename Settle>
Ran run(std::size_t count, unsigned threads, std::size_t batch, Work work, Settle settle) {
  Ran ran;
  std::vector<unsigned> waits(count);
  // Seeded from the arguments, so a given setup draws the same waits on each run: 150 tasks on 5
  // threads in batches of 64 give 4650 + 35 + 64 = 4749.
  std::mt19937 random(static_cast<unsigned>(count * 31 + threads * 7 + batch));
  for (unsigned& wait : waits) wait = random() % 400;
  // Atomic because tasks on several threads add to it while `report` reads it.
  std::atomic<std::size_t> made = 0;
  run_ordered<std::string>(count, threads, batch,
                           {.work =
                                [&](std::size_t i) {
                                  std::this_thread::sleep_for(std::chrono::microseconds(waits[i]));
                                  std::string result = work(i);
                                  ++made;
                                  return result;
                                },
                            .settle =
                                [&](std::vector<std::pair<std::size_t, std::string>>& gathered) {
                                  EXPECT_LE(gathered.size(), batch);
                                  settle(gathered);
                                },
                            .report =
                                [&](std::size_t i, std::string& result) {
                                  // Taken before this result is appended, so it counts itself
                                  // among the waiting: with 9 made and 2 reported, 7 wait. The
                                  // vectors in `ran` have no lock, so this relies on reports
                                  // coming one at a time.
                                  ran.most_waiting =
                                      std::max(ran.most_waiting, made - ran.reported.size());
                                  ran.reported.push_back(i);
                                  ran.results.push_back(result);
                                },
                            .idle = [] {},
                            .failed =
                                [](std::size_t i, std::exception_ptr error) {
                                  try {
                                    // Rethrowing is the way to reach the message behind an
                                    // `exception_ptr`. The string returned stands as the task's
                                    // result, which is how the tests see the failure.
                                    std::rethrow_exception(error);
                                  } catch (const std::exception& e) {
                                    return "failed " + std::to_string(i) + ": " + e.what();
                                  }
                                }});
  return ran;
}

std::vector<std::size_t> upto(std::size_t count) {
  std::vector<std::size_t> all(count);
  for (std::size_t i = 0; i < count; ++i) all[i] = i;
  return all;
}

TEST(RunOrdered, ReportsInTheInputsOrderWhateverFinishesFirst) {
  for (const unsigned threads : {1u, 2u, 5u}) {
    for (const std::size_t batch : {1u, 3u, 64u}) {
      // Squares tell a result from its index: task 12 must give "144", so a result reported under
      // another index shows up.
      const Ran ran = run(
          150, threads, batch, [](std::size_t i) { return std::to_string(i * i); }, [](auto&) {});
      ASSERT_EQ(ran.reported, upto(150)) << threads << " threads, batches of " << batch;
      for (std::size_t i = 0; i < 150; ++i) ASSERT_EQ(ran.results[i], std::to_string(i * i));
    }
  }
}

TEST(RunOrdered, ReportsAFailedTaskInItsPlaceAndDoesTheRest) {
  const Ran ran = run(
      60, 3, 4,
      [](std::size_t i) {
        // Throws for tasks 5, 18, 31, 44 and 57, so failures fall at different places within
        // batches of 4.
        if (i % 13 == 5) throw std::logic_error("broken");
        return std::to_string(i);
      },
      [](auto&) {});
  ASSERT_EQ(ran.reported, upto(60));
  for (std::size_t i = 0; i < 60; ++i) {
    EXPECT_EQ(ran.results[i],
              i % 13 == 5 ? "failed " + std::to_string(i) + ": broken" : std::to_string(i));
  }
}

TEST(RunOrdered, ReportsEveryTaskOfABatchWhoseSettlingFailed) {
  const Ran ran = run(
      20, 1, 5, [](std::size_t i) { return std::to_string(i); },
      [](std::vector<std::pair<std::size_t, std::string>>& gathered) {
        // With one thread and batches of 5, the batch that starts at task 10 holds tasks 10 to 14.
        // Their work succeeded, yet all five must be reported as failed, since settling is done
        // for the batch as a whole.
        if (gathered.front().first == 10) throw std::runtime_error("no disk");
      });
  ASSERT_EQ(ran.reported, upto(20));
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(ran.results[i],
              i >= 10 && i < 15 ? "failed " + std::to_string(i) + ": no disk" : std::to_string(i));
  }
}

TEST(RunOrdered, HoldsAFewBatchesOfResultsWhileTheFirstTaskIsSlow) {
  // Batches of 8 on 4 threads: were the other threads to go on while the first task waits,
  // thousands of results would wait with it.
  const Ran ran = run(
      4000, 4, 8,
      [](std::size_t i) {
        if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return std::to_string(i);
      },
      [](auto&) {});
  ASSERT_EQ(ran.reported, upto(4000));
  // The upper bound is three batches for each thread, 96 results out of 4000. The lower bound of
  // one batch shows that results really did pile up behind the slow task; without it, a run that
  // never had a backlog would pass too.
  EXPECT_LE(ran.most_waiting, 4u * 8u * 3u);
  EXPECT_GE(ran.most_waiting, 8u);
}

// With a count of zero there are no waits to index, and the report list must stay empty.
TEST(RunOrdered, RunsNothingForNoInputs) {
  EXPECT_TRUE(
      run(0, 4, 8, [](std::size_t) { return std::string(); }, [](auto&) {}).reported.empty());
}

}  // namespace
}  // namespace tamsel::cli
