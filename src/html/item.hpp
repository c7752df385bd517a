// A heading's tree rendered as its list item's inner HTML.
#pragma once

#include <string>

#include "tree/parser.hpp"

namespace tamsel {

// The inner HTML of the list item for a heading node.
std::string html(const ParseNode& heading);

}  // namespace tamsel
