// The check mode: why a line that looks like a heading makes no list item.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

namespace tamsel::cli {

// Writes one "NAME:LINE:COLUMN: reason" diagnostic to `out` for every line that begins
// with "*" and yields no item; returns how many it wrote. `text` is valid UTF-8.
std::size_t check(std::string_view text, std::string_view name, std::ostream& out);

}  // namespace tamsel::cli
