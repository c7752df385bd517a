#include "base/table_hash.hpp"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace tamsel::cli {
namespace {

HashKey drawn() noexcept {
  HashKey key;
  if (::getrandom(&key, sizeof key, GRND_NONBLOCK) == sizeof key) return key;
  // Entropy not ready yet, early in a boot: what no note can foretell will do.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  key.k0 ^= static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL ^
            static_cast<std::uint64_t>(now.tv_sec);
  key.k1 ^= static_cast<std::uint64_t>(::getpid()) * 0xC2B2AE3D27D4EB4FULL ^
            reinterpret_cast<std::uintptr_t>(&now);
  return key;
}

}  // namespace

const HashKey& process_hash_key() noexcept {
  static const HashKey key = drawn();
  return key;
}

}  // namespace tamsel::cli
