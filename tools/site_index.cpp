#include "site_index.hpp"

#include <algorithm>
#include <span>

#include "lib.hpp"

namespace tamsel::cli {
namespace {

std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const auto slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == std::string_view::npos ? slash : slash - at));
    if (slash == std::string_view::npos) return parts;
    at = slash + 1;
  }
}

std::string link_to(std::string_view output) {
  std::string href;
  for (const auto part : parts_of(output)) {
    if (!href.empty()) href += '/';
    href += percent_encoded(part);
  }
  return href;
}

}  // namespace

std::string index_list(std::vector<IndexEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return parts_of(a.output) < parts_of(b.output);
  });
  std::string out = "<ul class=\"index\">\n";
  std::vector<std::string_view> open;  // the folders whose lists are open
  for (const IndexEntry& entry : entries) {
    const auto parts = parts_of(entry.output);
    const auto folders = std::span(parts).first(parts.size() - 1);
    std::size_t shared = 0;
    while (shared < open.size() && shared < folders.size() && open[shared] == folders[shared]) {
      ++shared;
    }
    for (; open.size() > shared; open.pop_back()) out += "</ul></li>\n";
    for (; open.size() < folders.size(); open.push_back(folders[open.size()])) {
      out += "<li>";
      append_html_escaped(out, valid_utf8(folders[open.size()]));
      out += "\n<ul>\n";
    }
    out += "<li><a href=\"" + link_to(entry.output) + "\">";
    append_html_escaped(out, entry.title);
    out += "</a></li>\n";
  }
  for (; !open.empty(); open.pop_back()) out += "</ul></li>\n";
  return out + "</ul>";
}

}  // namespace tamsel::cli
