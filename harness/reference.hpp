// The converter and --check as their rules read, written apart from the library: each line
// cut out and parsed into its tree by `parse`, the only part of the library used, then
// rendered and placed in its list by plain code of its own. Slow and plain; the fuzz targets
// and the tests hold the library's converter, renderer and checker to it byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "lib.hpp"

namespace tamsel::reference {

// The inner HTML of the list item for a heading node.
std::string item(const ParseNode& heading);

// What one line (without its terminator) gives: "LEVEL:" and its item for a heading of
// level one to three, "4:" for one of level four, "rejected" for a line that is no heading.
std::string line_item(std::string_view line);

// The whole outline as an HTML fragment of nested lists.
std::string parse_file(std::string_view text);

// What --check finds, line by line through the tree: each line that begins with a star, if
// its tree is no item, or is an item whose stars no space follows; less what the note's
// suppressions silence, and the suppressions that silence nothing, the whole text at hand.
// The findings are worded by the library's check, which the reference only asks for the
// finding of each line and what each line says as a suppression.
std::string check(std::string_view text, std::string_view name);

}  // namespace tamsel::reference
