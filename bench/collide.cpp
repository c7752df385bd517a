// Link targets that all share a slot of the tables of places as they hashed before the hash
// was keyed (a fixed multiply-and-shift of eight bytes at a time): the input that made one
// note of 600 KB take 11 s to build. Brute force over eight letters and digits, as an
// attacker would; bench/hostile.py builds and runs it.
//
//   collide COUNT BITS     prints COUNT targets whose hashes agree in their lowest BITS bits
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;

// The hash of eight bytes, as the table hashed them.
std::uint64_t fixed_hash(std::uint64_t word) {
  std::uint64_t value = (0xcbf29ce484222325ULL ^ word) * multiplier;
  value ^= value >> 32;
  value = (value ^ (std::uint64_t{8} << 56)) * multiplier;
  value ^= value >> 29;
  return value * multiplier ^ (value >> 32);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: collide COUNT BITS\n");
    return 2;
  }
  const long count = std::atol(argv[1]);
  const std::uint64_t mask = (std::uint64_t{1} << std::atoi(argv[2])) - 1;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  char target[9] = {};
  long found = 0;
  for (std::uint64_t n = 0; found < count; ++n) {
    std::uint64_t word = 0;
    std::uint64_t rest = n;
    for (int i = 0; i < 8; ++i, rest /= 62) {
      target[i] = letters[rest % 62];
      word |= std::uint64_t{static_cast<unsigned char>(target[i])} << (8 * i);
    }
    if ((fixed_hash(word) & mask) == 0) {
      std::puts(target);
      ++found;
    }
  }
  return 0;
}
