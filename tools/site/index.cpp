#include "index.hpp"

#include <algorithm>
#include <span>

#include "lib.hpp"

namespace tamsel::cli {
namespace {

std::string link_to(std::string_view output) {
  std::string href;
  for (const auto part : split_at(output, '/')) {
    if (!href.empty()) href += '/';
    href += percent_encoded(part);
  }
  return href;
}

// Whether path `a` comes before `b` comparing their parts byte by byte: as comparing the
// paths with "/" taken for the lowest byte, parts never being empty.
bool path_before(const IndexEntry& a, const IndexEntry& b) {
  const auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
  return std::lexicographical_compare(a.output.begin(), a.output.end(), b.output.begin(),
                                      b.output.end(),
                                      [&](char x, char y) { return key(x) < key(y); });
}

}  // namespace

std::string index_list(std::vector<IndexEntry> entries) {
  std::sort(entries.begin(), entries.end(), path_before);
  std::string out = "<ul class=\"index\">\n";
  std::vector<std::string_view> open;  // the folders whose lists are open
  for (const IndexEntry& entry : entries) {
    const auto parts = split_at(entry.output, '/');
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
