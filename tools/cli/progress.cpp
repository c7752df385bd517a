/*
 * Counts finished files and bytes in relaxed atomics, and draws them as one status line when a
 * tick falls due. The drawing state is not atomic, so tick and clear must not run at once on two
 * threads.
 */
#include "progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "io/files.hpp"

namespace tamsel::cli {
namespace {

constexpr auto first_after = std::chrono::milliseconds(300);
constexpr auto every = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::size_t total_files)
    : shown_on_terminal_(::isatty(STDERR_FILENO) == 1), total_files_(total_files) {}

Progress::~Progress() {
  clear();
}

void Progress::done(std::size_t bytes) noexcept {
  files_.fetch_add(1, std::memory_order_relaxed);
  bytes_.fetch_add(bytes, std::memory_order_relaxed);
}

void Progress::tick() {
  if (!shown_on_terminal_) return;
  const auto now = Clock::now();
  // At least 300 ms have passed beyond here, so the division by seconds below never meets zero.
  if (now - start_ < first_after || (drawn_ && now - drawn_at_ < every)) return;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double megabytes = static_cast<double>(bytes_.load(std::memory_order_relaxed)) / 1e6;
  char line[160];
  const int length = std::snprintf(
      line, sizeof line, "\r\x1b[Ktamsel: %zu of %zu files, %.1f MB, %.1f MB/s",
      files_.load(std::memory_order_relaxed), total_files_, megabytes, megabytes / seconds);
  // snprintf returns the full length even when it cuts the text, so the length is capped at 159,
  // the characters line can hold.
  write_to_stderr({line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1))});
  drawn_ = true;
  drawn_at_ = now;
}

void Progress::clear() {
  if (!drawn_) return;
  write_to_stderr("\r\x1b[K");
  drawn_ = false;
}

}  // namespace tamsel::cli
