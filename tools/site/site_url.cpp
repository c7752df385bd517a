/*
 * Checks and normalises the address a site is served from, so that a page's encoded path can be
 * appended to it directly.
 */
#include "site_url.hpp"

#include <algorithm>

#include "lib.hpp"
#include "text.hpp"

namespace tamsel::cli {

std::optional<std::string> base_url(std::string_view given) {
  std::string url;
  for (const std::string_view scheme : {"https://", "http://"}) {
    if (given.size() > scheme.size() && iequals_ascii(given.substr(0, scheme.size()), scheme)) {
      url = scheme;
      given.remove_prefix(scheme.size());
      break;
    }
  }
  if (url.empty() || given.empty() || given.front() == '/') return std::nullopt;
  // What a URL holds as it is, and what would end the path or need escaping in XML.
  const bool printable = std::all_of(given.begin(), given.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f &&
           std::string_view("\"<>\\^`{|}?#").find(c) == std::string_view::npos;
  });
  if (!printable) return std::nullopt;
  url += given;
  if (!url.ends_with('/')) url += '/';
  return url;
}

std::string page_url(std::string_view base, std::string_view output) {
  std::string url(base);
  bool first = true;
  // Split before encoding, so the slashes between parts never pass through `percent_encoded`.
  for (const std::string_view part : split_at(output, '/')) {
    if (!first) url += '/';
    first = false;
    url += percent_encoded(part);
  }
  return url;
}

}  // namespace tamsel::cli
