// Arbitrary bytes through the whole converter, held to the reference on every input: in
// every build this processor runs, and fed in random pieces as the command line feeds it a
// file.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "harness/pieces.hpp"
#include "harness/reference.hpp"
#include "invariants.hpp"
#include "lib.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string html = tamsel::parse_file(text);
  tamsel::fuzz::check_fragment(html);
  tamsel::fuzz::require(html == tamsel::reference::parse_file(text),
                        "the converter writes what the reference writes");
  for (const tamsel::Build build :
       {tamsel::Build::portable, tamsel::Build::ssse3, tamsel::Build::avx2}) {
    if (!tamsel::runs_here(build)) continue;
    tamsel::HeapBuffer buffer(16);
    const std::size_t written = tamsel::parse_file_as(build, text, buffer);
    tamsel::fuzz::require(std::string_view(buffer.data(), written) == html,
                          "every build of the converter writes the same");
  }
  const auto seed = static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
  tamsel::fuzz::require(tamsel::pieces::convert_in_pieces(text, seed) == html,
                        "the converter fed in pieces writes the same");
  return 0;
}
