#include "globs.hpp"

#include <fnmatch.h>

#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view any_folders = "**";

// Why `part`, a name's pattern, is none: an unclosed '[', a '\' with nothing after it, or
// "**" within a name; empty where it is one.
std::string fault_of(std::string_view part) {
  if (part.find(any_folders) != std::string_view::npos) {
    return "'**' stands alone between slashes, such as journal/**/*.org";
  }
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '\\') {
      if (++i == part.size()) return "'\\' at the end escapes nothing";
    } else if (part[i] == '[') {
      // A ']' right after the '[' (or "[!") is one of the characters listed.
      std::size_t close = i + 1;
      if (close < part.size() && (part[close] == '!' || part[close] == '^')) ++close;
      if (close < part.size() && part[close] == ']') ++close;
      close = part.find(']', close);
      if (close == std::string_view::npos) return "'[' is not closed by a ']'";
      i = close;
    }
  }
  return "";
}

}  // namespace

std::optional<Glob> Glob::parse(std::string_view text, std::string& why) {
  if (text.empty()) {
    why = "a pattern is not empty";
    return std::nullopt;
  }
  if (text.starts_with('/')) {
    why = "a pattern is relative to the settings file's folder, not absolute";
    return std::nullopt;
  }
  Glob glob;
  // A name alone is looked for in every folder.
  if (text.find('/') == std::string_view::npos) glob.parts_.emplace_back(any_folders);
  if (text.ends_with('/')) text.remove_suffix(1);
  for (const std::string_view part : split_at(text, '/')) {
    if (part.empty() || part == "." || part == "..") {
      why = "a pattern names folders by name, with no empty part, '.' or '..'";
      return std::nullopt;
    }
    if (part != any_folders) {
      if (why = fault_of(part); !why.empty()) return std::nullopt;
    }
    glob.parts_.emplace_back(part);
  }
  return glob;
}

bool Glob::matches(std::string_view relative) const {
  const auto names = split_at(relative, '/');
  // reached[j]: the pattern's parts so far match the path's first j names. A pattern that
  // matches a folder matches all below it, so a match of any beginning of the path counts.
  std::vector<bool> reached(names.size() + 1, false);
  reached[0] = true;
  for (const std::string& part : parts_) {
    std::vector<bool> next(names.size() + 1, false);
    for (std::size_t j = 0; j <= names.size(); ++j) {
      if (!reached[j]) continue;
      if (part == any_folders) {
        for (std::size_t k = j; k <= names.size(); ++k) next[k] = true;
        break;
      }
      if (j < names.size() && ::fnmatch(part.c_str(), std::string(names[j]).c_str(), 0) == 0) {
        next[j + 1] = true;
      }
    }
    reached = std::move(next);
  }
  for (std::size_t j = 1; j <= names.size(); ++j) {
    if (reached[j]) return true;
  }
  return false;
}

}  // namespace tamsel::cli
