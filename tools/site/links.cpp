#include "links.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <variant>

#include "base/limits.hpp"
#include "io/names.hpp"
#include "lib.hpp"
#include "site/record.hpp"

namespace tamsel::cli {
namespace {

std::string lower(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether `target` begins with a URI scheme and its colon ("https:", "id:").
bool has_scheme(std::string_view target) {
  return !scheme_of(target).empty();
}

}  // namespace

std::string_view scheme_of(std::string_view target) {
  const auto colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (!std::isalpha(static_cast<unsigned char>(target[0]))) return {};
  const bool scheme =
      std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
  return scheme ? target.substr(0, colon) : std::string_view();
}

bool served_scheme(std::string_view scheme) {
  static constexpr std::string_view served[] = {"http", "https", "mailto", "ftp",  "ftps", "tel",
                                                "news", "irc",   "ircs",   "xmpp", "geo"};
  return std::any_of(std::begin(served), std::end(served),
                     [&](std::string_view known) { return iequals_ascii(known, scheme); });
}

bool reads_as_file(std::string_view target) {
  if (target.starts_with("file:")) return true;
  target = target.substr(0, target.find("::"));
  if (target.starts_with('/') || target.starts_with("./") || target.starts_with("../")) return true;
  if (has_scheme(target)) return false;
  // An ending of a file's: a few letters and digits, a letter among them ("Version 2.0" is
  // a heading's words).
  const std::string_view name = target.substr(target.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ending = name.substr(dot + 1);
  return !ending.empty() && ending.size() <= 8 &&
         std::all_of(ending.begin(), ending.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }) &&
         std::any_of(ending.begin(), ending.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

std::optional<std::string> linked_file(std::string_view target, std::string_view folder) {
  if (target.starts_with("file:")) target.remove_prefix(5);
  // Org's search part: "x.org::*A heading", "x.org::#custom-id".
  target = target.substr(0, target.find("::"));
  if (target.empty() || target.starts_with('~') || has_scheme(target)) return std::nullopt;
  if (target.starts_with('/')) folder = {};
  // Joined part by part, "." and ".." taken out as they come, as a site holds many links.
  std::string file(folder == "/" ? std::string_view() : folder);
  for (const auto part : split_at(target, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (const auto slash = file.rfind('/'); slash != std::string::npos) file.erase(slash);
      continue;
    }
    file += '/';
    file += part;
  }
  if (file.empty()) file.push_back('/');  // not `= "/"`: GCC 12 -Wrestrict misreads it
  return file;
}

std::string relative_link(std::string_view from, std::string_view to) {
  const auto from_parts = split_at(from, '/');
  const auto to_parts = split_at(to, '/');
  // The folders both lie in, of which neither page's own name is one.
  std::size_t shared = 0;
  // The `+ 1` keeps both file names out of the comparison. From "x/y/a.html" to "x/b.html" one
  // folder is shared, one "../" leaves "y", and the link is "../b.html".
  while (shared + 1 < from_parts.size() && shared + 1 < to_parts.size() &&
         from_parts[shared] == to_parts[shared]) {
    ++shared;
  }
  std::string link;
  for (std::size_t up = shared + 1; up < from_parts.size(); ++up) link += "../";
  for (std::size_t i = shared; i < to_parts.size(); ++i) {
    if (i != shared) link += '/';
    link += percent_encoded(to_parts[i]);
  }
  return link;
}

std::map<std::string, std::string, std::less<>> tag_pages(const std::vector<std::string>& tags) {
  std::vector<std::string> sorted = tags;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // By the name in lower case: how many have it. The index of the tags, tags/index.html,
  // has one: a tag "index", in any case, gets a page of a number too.
  std::map<std::string, std::size_t> taken{{std::string(tags_index_name), 1}};
  std::map<std::string, std::string, std::less<>> pages;
  for (const std::string& tag : sorted) {
    // A name longer than a file's may be is cut short, and numbered as the others are.
    const std::string file_name = tag.substr(0, limits::longest_tag_file);
    const std::size_t before = taken[lower(file_name)]++ + (file_name.size() < tag.size());
    std::string file = file_name;
    if (before != 0) file += '-' + std::to_string(before + 1);
    pages.emplace(tag, std::string(tags_folder) + '/' + file + ".html");
  }
  return pages;
}

}  // namespace tamsel::cli
