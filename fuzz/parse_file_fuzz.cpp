// Arbitrary bytes through the whole converter, held to the tree path on every input, in
// the build this processor runs and in the portable one.
#include <cstddef>
#include <cstdint>

#include "invariants.hpp"
#include "outline.hpp"
#include "reference.hpp"
#include "writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string html = tamsel::parse_file(text);
  tamsel::fuzz::check_fragment(html);
  tamsel::fuzz::require(html == tamsel::reference::parse_file(text),
                        "the converter writes what the tree path writes");
  tamsel::HeapBuffer buffer(16);
  const std::size_t written = tamsel::parse_file_portable(text, buffer);
  tamsel::fuzz::require(std::string_view(buffer.data(), written) == html,
                        "the portable converter writes the same");
  return 0;
}
