// The check mode: why a line that looks like a heading makes no list item.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel::cli {

// Appends one "NAME:LINE:COLUMN: reason" line to `out` for every line of `text` that begins
// with "*" and yields no item; returns how many it wrote. `text` is valid UTF-8.
std::size_t check(std::string_view text, std::string_view name, std::string& out);

}  // namespace tamsel::cli
