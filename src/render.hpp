// The item renderer, in the form the outline converter uses: appending to its output.
#pragma once

#include <string>

#include "lib.hpp"

namespace tamsel {

void append_html(std::string& out, const ParseNode& heading);

}  // namespace tamsel
