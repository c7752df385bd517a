/*
 * Splits single lines of a note into Org's parts, as views into the caller's text that hold only
 * as long as it does. The free functions keep nothing between calls, while DrawerReader and
 * KeptLines carry state from line to line and so must be shown a note's lines in order. Headings
 * drive both: the level from org_level decides where a left-out subtree ends, and a heading lets a
 * drawer open again. Tags pass through one check of their characters, whether they end a heading
 * or come from a keyword's value.
 */
#include "org_lines.hpp"

#include <algorithm>

#include "text.hpp"

namespace tamsel::cli {
namespace {

bool tag_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '@' || c == '#' || c == '%';
}

// The tags of ":a:b:", or none where it is not so.
std::vector<std::string_view> colon_tags(std::string_view text) {
  std::vector<std::string_view> tags;
  if (text.size() < 3 || text.front() != ':' || text.back() != ':') return tags;
  for (std::size_t at = 1; at < text.size();) {
    // The closing colon was checked above, so a colon is found each time. One bad tag voids the
    // whole run: ":a::b:" gives none, not "a" and "b".
    const std::size_t end = text.find(':', at);
    const std::string_view tag = text.substr(at, end - at);
    if (tag.empty() || !std::all_of(tag.begin(), tag.end(), tag_char)) return {};
    tags.push_back(tag);
    at = end + 1;
  }
  return tags;
}

}  // namespace

std::size_t org_level(std::string_view line) noexcept {
  // A line of nothing but stars finds no other character; the min turns that into the line's size,
  // which then gives level 0.
  const std::size_t stars = std::min(line.find_first_not_of('*'), line.size());
  return stars != 0 && stars < line.size() && line[stars] == ' ' ? stars : 0;
}

// `level` must be the nonzero result of org_level for this line, as the title is cut just after
// the stars and their space. "COMMENTARY" does not count.
bool is_comment_heading(std::string_view line, std::size_t level) noexcept {
  const std::string_view title = line.substr(level + 1);
  return title.starts_with("COMMENT") && (title.size() == 7 || title[7] == ' ');
}

std::vector<std::string_view> heading_tags(std::string_view line) {
  const std::size_t level = org_level(line);
  if (level == 0) return {};
  // The tags come after the title, apart from it: "* :x:" is a title alone.
  line = trimmed(line.substr(level + 1), " \t\r");
  const std::size_t space = line.find_last_of(" \t");
  if (space == std::string_view::npos) return {};
  return colon_tags(line.substr(space + 1));
}

DrawerLine drawer_line(std::string_view line) noexcept {
  line = trimmed(line, " \t\r");
  if (line.size() < 2 || line.front() != ':') return {};
  const std::size_t colon = line.find(':', 1);
  if (colon == std::string_view::npos) return {};
  const std::string_view name = line.substr(1, colon - 1);
  // Only a line with nothing after its second colon can begin or end a drawer; ":END: x" is a
  // property named "END".
  if (colon + 1 == line.size()) {
    if (iequals_ascii(name, "properties")) return {DrawerLine::begins, name, {}};
    if (iequals_ascii(name, "end")) return {DrawerLine::ends, name, {}};
  }
  if (name.empty()) return {};
  return {DrawerLine::property, name, trimmed(line.substr(colon + 1), " \t\r")};
}

DrawerReader::Read DrawerReader::line(std::string_view text) noexcept {
  if (in_) {
    const DrawerLine drawer = drawer_line(text);
    // Clearing both flags lets no second drawer open until heading() is called.
    if (drawer.kind == DrawerLine::ends) in_ = may_open_ = false;
    if (drawer.kind == DrawerLine::property && iequals_ascii(drawer.name, "id") &&
        !drawer.value.empty()) {
      return {true, drawer.value};
    }
    return {true, {}};
  }
  if (may_open_ && text.starts_with(':') && drawer_line(text).kind == DrawerLine::begins) {
    in_ = true;
    return {true, {}};
  }
  // Planning lines, comments, keywords and blank lines keep the way open.
  may_open_ =
      may_open_ && (text.empty() || text.starts_with('#') || text.starts_with("SCHEDULED:") ||
                    text.starts_with("DEADLINE:") || text.starts_with("CLOSED:"));
  return {};
}

bool keyword_value(std::string_view line, std::string_view name, std::string_view& value) noexcept {
  line = trimmed(line, " \t\r");
  // The three are "#+" and the colon, so the index read below is within the line.
  if (!line.starts_with("#+") || line.size() < name.size() + 3) return false;
  if (!iequals_ascii(line.substr(2, name.size()), name) || line[name.size() + 2] != ':')
    return false;
  value = trimmed(line.substr(name.size() + 3), " \t\r");
  return true;
}

std::vector<std::string_view> file_tags(std::string_view value) {
  value = trimmed(value, " \t\r");
  if (value.starts_with(':')) return colon_tags(value);
  std::vector<std::string_view> tags;
  for (std::size_t at = 0; at < value.size();) {
    const std::size_t end = std::min(value.find_first_of(" \t", at), value.size());
    const std::string_view tag = value.substr(at, end - at);
    // Unlike in the colon form, a bad word is skipped alone and the others stay.
    if (!tag.empty() && std::all_of(tag.begin(), tag.end(), tag_char)) tags.push_back(tag);
    at = end + 1;
  }
  return tags;
}

bool KeptLines::kept(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t level = org_level(line);
  if (level == 0) return left_out_ == 0;
  // Under a left-out "* a", "** b" goes unexamined; the next "* c" ends the subtree and is judged
  // afresh.
  if (left_out_ != 0 && level > left_out_) return false;
  left_out_ = 0;
  bool out = is_comment_heading(line, level);
  for (const std::string_view tag : heading_tags(line)) {
    out |= std::find(excluded_.begin(), excluded_.end(), tag) != excluded_.end();
  }
  if (out) left_out_ = level;
  return !out;
}

std::string_view KeptLines::keep(std::string_view lines, std::string& kept_lines) {
  // Mostly every line is kept, and the run is passed on as it is, without a copy.
  bool copying = false;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = std::min(lines.find('\n', at), lines.size());
    const std::size_t next = std::min(end + 1, lines.size());
    const bool keep = kept(lines.substr(at, end - at));
    if (!keep && !copying) {
      // The first line dropped starts the copy with all lines before it; until then `kept_lines`
      // is untouched.
      kept_lines.assign(lines.substr(0, at));
      copying = true;
    } else if (keep && copying) {
      kept_lines.append(lines.substr(at, next - at));
    }
    at = next;
  }
  return copying ? std::string_view(kept_lines) : lines;
}

}  // namespace tamsel::cli
