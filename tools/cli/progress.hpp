// One line on standard error that tells how far a long run has come, for a person watching
// a terminal; nothing at all when standard error is not one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

namespace tamsel::cli {

class Progress {
 public:
  explicit Progress(std::size_t total_files);
  ~Progress();

  // One more file is done; called from any thread.
  void done(std::size_t bytes) noexcept;
  // Redraws the line when it is due: not before the run has taken a moment, then a few
  // times a second.
  void tick();
  // Takes the line away, before anything else is written to standard error.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;

  bool shown_on_terminal_;
  bool drawn_ = false;
  std::size_t total_files_;
  std::atomic<std::size_t> files_ = 0;
  std::atomic<std::size_t> bytes_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_at_{};
};

}  // namespace tamsel::cli
