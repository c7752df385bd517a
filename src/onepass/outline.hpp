// The list markup of the outline converter.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "lib.hpp"

namespace tamsel {

// What goes before "<li>", by the level before the line (rows, 0 to `deepest_item`) and
// the new heading's level (columns, 1 to `deepest_item`).
inline constexpr std::array<std::array<std::string_view, deepest_item>, deepest_item + 1>
    transition = {{
        {"", "<ul>", "<ul>"},
        {"</li>\n", "<ul>", "<ul>"},
        {"</li>\n</ul>", "</li>", "<ul>"},
        {"</li>\n</ul>", "</ul>", "</li>"},
    }};

inline constexpr std::string_view list_open = "<ul>";
inline constexpr std::string_view list_close = "\n</li></ul>";

// `parse_file` as built for processors without a vector byte shuffle. `parse_file` runs
// it where SSSE3 is missing; the tests run it everywhere, so it is tested on every machine.
std::size_t parse_file_portable(std::string_view text, Buffer& out);

}  // namespace tamsel
