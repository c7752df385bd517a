// Arbitrary UTF-8 text through --check's findings, fed in random pieces as the command line
// feeds a file, held to the same findings made line by line from each line's tree.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "harness/pieces.hpp"
#include "harness/reference.hpp"
#include "invariants.hpp"
#include "lib.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The command line checks only what it has found to be UTF-8.
  if (tamsel::invalid_utf8_at(text)) return 0;
  const auto seed = static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
  tamsel::fuzz::require(
      tamsel::pieces::check_in_pieces(text, seed) == tamsel::reference::check(text, "f"),
      "the checker finds what the reference finds");
  return 0;
}
