/*
 * Turns a flat list of output paths into nested HTML lists, one level per folder. Sorting brings
 * entries of the same folder together, so a single pass can close and open lists as the path
 * changes.
 */
#include "site_index.hpp"

#include <algorithm>
#include <span>

#include "lib.hpp"

namespace tamsel::cli {
namespace {

// Encodes each part separately so that the slashes between them stay separators.
std::string link_to(std::string_view output) {
  std::string href;
  for (const auto part : split_at(output, '/')) {
    if (!href.empty()) href += '/';
    href += percent_encoded(part);
  }
  return href;
}

}  // namespace

std::string index_list(std::vector<IndexEntry> entries) {
  // Comparing part by part puts "a/x" before "a-b/y"; plain string order would reverse them, as
  // '-' sorts below '/'.
  std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return split_at(a.output, '/') < split_at(b.output, '/');
  });
  std::string out = "<ul class=\"index\">\n";
  std::vector<std::string_view> open;  // the folders whose lists are open
  for (const IndexEntry& entry : entries) {
    const auto parts = split_at(entry.output, '/');
    const auto folders = std::span(parts).first(parts.size() - 1);
    std::size_t shared = 0;
    while (shared < open.size() && shared < folders.size() && open[shared] == folders[shared]) {
      ++shared;
    }
    // Going from "a/b/x" to "a/c/y", shared is 1: b is closed, then c opened.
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
