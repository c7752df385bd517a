// What must hold for every input, checked by the fuzz targets. A violation aborts with a
// message, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib.hpp"

namespace tamsel::fuzz {

[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) violated(what);
}

// The scheme of an address as a browser reads it: leading spaces and control characters
// skipped, then the letters before the first ":".
inline std::string scheme_of(std::string_view address) {
  std::size_t i = 0;
  while (i < address.size() && static_cast<unsigned char>(address[i]) <= 0x20) ++i;
  const auto colon = address.find(':', i);
  if (colon == std::string_view::npos) return {};
  std::string scheme;
  for (std::size_t j = i; j < colon; ++j) {
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(address[j])));
  }
  return scheme;
}

// Framing, ASCII only, and every anchor opening with a single-quoted address that cannot
// break out of its attribute or name a script or file scheme.
inline void check_fragment(std::string_view html) {
  require(html.substr(0, 4) == "<ul>", "fragment opens with <ul>");
  require(html.size() >= 15 && html.substr(html.size() - 11) == "\n</li></ul>",
          "fragment ends with \\n</li></ul>");
  for (const char c : html) require(static_cast<unsigned char>(c) < 0x80, "output is ASCII");
  for (auto at = html.find("<a "); at != std::string_view::npos; at = html.find("<a ", at + 1)) {
    const auto rest = html.substr(at);
    require(rest.substr(0, 9) == "<a href='", "anchor opens with <a href='");
    const auto close = rest.find('\'', 9);
    require(close != std::string_view::npos, "address is closed by a quote");
    const auto address = rest.substr(9, close - 9);
    require(address.find_first_of("\"<>") == std::string_view::npos, "address holds no quote or <");
    require(rest.substr(close, 2) == "'>", "address is followed by '>");
    const auto scheme = scheme_of(address);
    require(scheme != "javascript" && scheme != "vbscript" && scheme != "data" && scheme != "file",
            "address has no script or file scheme");
  }
}

}  // namespace tamsel::fuzz
