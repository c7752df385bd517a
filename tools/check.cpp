#include "check.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "lib.hpp"
#include "lines.hpp"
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

// Why `line`, which begins with a star, makes no item; empty when it makes one. `column`
// is set to the byte offset the reason points at.
std::string why_skipped(std::string_view line, std::size_t& offset) {
  if (line.substr(0, 5) == "*****") {
    offset = 4;
    return "five or more stars make no heading";
  }
  const auto result = parse(line);
  if (const auto* node = std::get_if<ParseNode>(&result)) {
    offset = 0;
    if (node->rule() == Rule::heading4) return "not listed: only levels one to three become items";
    return {};
  }
  const auto& error = std::get<ParseError>(result);
  offset = error.position;
  std::string reason = "unexpected " + describe_char(line.substr(error.position));
  if (!error.expected.empty()) reason += "; expected " + expected_list(error);
  return reason;
}

}  // namespace

std::size_t check(std::string_view text, std::string_view name, std::ostream& out) {
  std::size_t found = 0;
  std::size_t line_number = 0;
  for_each_line(text, [&](std::string_view line) {
    ++line_number;
    if (line.empty() || line.front() != '*') return;
    std::size_t offset = 0;
    const std::string reason = why_skipped(line, offset);
    if (reason.empty()) return;
    ++found;
    out << name << ':' << line_number << ':' << count_chars(line.substr(0, offset)) + 1 << ": "
        << reason << '\n';
  });
  return found;
}

}  // namespace tamsel::cli
