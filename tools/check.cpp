#include "check.hpp"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "lib.hpp"
#include "lines.hpp"
#include "scan.hpp"
#include "utf8.hpp"

namespace tamsel::cli {
namespace {

// How a person would call what a failed rule was looking for. Several rules read the
// same to a person (the two link forms, the four headings) and are named once.
std::string_view wanted(Rule rule) {
  switch (rule) {
    case Rule::EOI:
      return "end of line";
    case Rule::text:
      return "heading text";
    case Rule::plain_link:
    case Rule::described_link:
      return "a link";
    case Rule::link_target:
      return "a link target";
    case Rule::link_text:
      return "a link description";
    case Rule::hashtag:
      return "a hashtag";
    case Rule::hashtag_target:
      return "a letter or digit after '#'";
    case Rule::heading1:
    case Rule::heading2:
    case Rule::heading3:
    case Rule::heading4:
      return "another heading";
    default:
      return rule_name(rule);
  }
}

std::string expected_list(const ParseError& error) {
  std::vector<std::string_view> names;
  for (const Rule rule : error.expected) {
    const auto name = wanted(rule);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

// Why `line`, which begins with a star and makes no item, makes none; `offset` is set to
// the byte the reason points at. `level` is the first heading's when the line parses.
std::string why_skipped(std::string_view line, int level, std::size_t& offset) {
  offset = 0;
  if (level == 4) return "not listed: only levels one to three become items";
  if (line.substr(0, 5) == "*****") {
    offset = 4;
    return "five or more stars make no heading";
  }
  // Only the tree's parse says where it failed and what it expected there.
  const auto error = std::get<ParseError>(parse(line));
  offset = error.position;
  std::string reason = "unexpected " + describe_char(line.substr(error.position));
  if (!error.expected.empty()) reason += "; expected " + expected_list(error);
  return reason;
}

}  // namespace

std::size_t check(std::string_view text, std::string_view name, std::string& out) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  std::size_t found = 0;
  // Lines are numbered only where a diagnostic needs it, by counting the LFs passed since.
  std::size_t line_number = 1;
  const char* counted = begin;
  for (const char* start = next_star_line(begin, begin, end); start != nullptr;) {
    const char* const stop = line_end(start, end);
    std::string_view line(start, static_cast<std::size_t>(stop - start));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Heading first;
    const bool parses = scan_line(line, first);
    if (!parses || first.level == 4) {
      ++found;
      line_number += static_cast<std::size_t>(std::count(counted, start, '\n'));
      counted = start;
      std::size_t offset = 0;
      const std::string reason = why_skipped(line, parses ? first.level : 0, offset);
      out += name;
      out += ':';
      out += std::to_string(line_number);
      out += ':';
      out += std::to_string(count_chars(line.substr(0, offset)) + 1);
      out += ": ";
      out += reason;
      out += '\n';
    }
    start = stop != end ? next_star_line(stop + 1, begin, end) : nullptr;
  }
  return found;
}

}  // namespace tamsel::cli
