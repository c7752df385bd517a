// Arbitrary bytes through the whole converter, held to the reference on every input: in the
// build this processor runs, in the portable one, and fed in random pieces as the command
// line feeds it a file.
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
  tamsel::HeapBuffer buffer(16);
  const std::size_t written = tamsel::parse_file_portable(text, buffer);
  tamsel::fuzz::require(std::string_view(buffer.data(), written) == html,
                        "the portable converter writes the same");
  const auto seed = static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
  tamsel::fuzz::require(tamsel::pieces::convert_in_pieces(text, seed) == html,
                        "the converter fed in pieces writes the same");
  return 0;
}
