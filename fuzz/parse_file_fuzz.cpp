// Arbitrary bytes through the whole converter.
#include <cstddef>
#include <cstdint>

#include "invariants.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tamsel::fuzz::check_fragment(tamsel::parse_file(text));
  return 0;
}
