// The addresses of a site's pages as its feed and sitemap give them: absolute, under the
// address the site is served from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsel::cli {

// `given` as the address a site is served from: an absolute http or https URL with a host,
// no query or fragment, in printable ASCII (a name beyond it percent-encoded, a host in its
// ASCII form), the scheme in lower case and a '/' at its end; nothing where it is not one.
std::optional<std::string> base_url(std::string_view given);

// The address of the page `output` (below the site's folder) under `base` (as `base_url`
// gives it), each part of the path percent-encoded as the site's links are.
std::string page_url(std::string_view base, std::string_view output);

}  // namespace tamsel::cli
