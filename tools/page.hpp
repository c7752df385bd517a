// A complete HTML5 page around a fragment.
#pragma once

#include <string>
#include <string_view>

namespace tamsel::cli {

std::string page(std::string_view fragment, std::string_view title);

}  // namespace tamsel::cli
