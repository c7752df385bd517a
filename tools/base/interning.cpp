#include "base/interning.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "arena.hpp"
#include "limits.hpp"
#include "table_hash.hpp"

namespace tamsel::cli::interning {
namespace {

class Strings {
 public:
  std::uint32_t intern(std::string_view text) {
    const std::lock_guard hold(lock_);
    if (const auto at = numbers_.find(text); at != numbers_.end()) return at->second;
    if (count_ == chunk * chunks) throw std::bad_alloc();
    // The views are held in chunks that never move, so that one is read without the lock
    // while another is added.
    if (count_ % chunk == 0) views_[count_ / chunk] = std::make_unique<std::string_view[]>(chunk);
    char* const bytes = bytes_.take(text.size());
    std::copy(text.begin(), text.end(), bytes);
    const std::string_view kept(bytes, text.size());
    views_[count_ / chunk][count_ % chunk] = kept;
    numbers_.emplace(kept, count_);
    return count_++;
  }

  std::string_view text_of(std::uint32_t number) const noexcept {
    return views_[number / chunk][number % chunk];
  }

 private:
  static constexpr std::uint32_t chunk = 4096;
  static constexpr std::uint32_t chunks = limits::most_interned / chunk;
  std::mutex lock_;
  std::unordered_map<std::string_view, std::uint32_t, TableHash> numbers_;
  Arena bytes_{std::size_t{64} << 10};
  std::array<std::unique_ptr<std::string_view[]>, chunks> views_;
  std::uint32_t count_ = 0;
};

Strings& strings() {
  static Strings all;
  return all;
}

}  // namespace

std::uint32_t intern(std::string_view text) {
  // Asked for in runs of one folder and one time: most are found here, without the lock.
  constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
  thread_local std::array<std::pair<std::string, std::uint32_t>, 2> recent{
      {{"", none}, {"", none}}};
  for (const auto& [held, number] : recent) {
    if (number != none && held == text) return number;
  }
  const std::uint32_t number = strings().intern(text);
  recent[1] = std::move(recent[0]);
  recent[0] = {std::string(text), number};
  return number;
}

std::string_view text_of(std::uint32_t number) noexcept {
  return strings().text_of(number);
}

}  // namespace tamsel::cli::interning
