// A complete HTML5 page around a converted outline.
#pragma once

#include <string>
#include <string_view>

namespace tamsel::cli {

// The page of page.html with its placeholders filled in: {title} with `title` escaped,
// {fragment} with `fragment` as it is, and {style} with the built-in stylesheet of
// page.css, or with a link to `css_url` (escaped) when one is given.
std::string page(std::string_view fragment, std::string_view title, std::string_view css_url);

}  // namespace tamsel::cli
