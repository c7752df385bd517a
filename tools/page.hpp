// A complete HTML5 page around a converted outline.
#pragma once

#include <string>
#include <string_view>

namespace tamsel::cli {

// The page of page.html with its placeholders filled in: {title} with `title` escaped,
// {fragment} with `fragment` as it is.
std::string page(std::string_view fragment, std::string_view title);

}  // namespace tamsel::cli
