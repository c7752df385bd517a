/*
 * Walks the star lines of a text and appends a finding for each one that makes no list item, or
 * that makes one with no space after its stars. `Checker::add` tries the quick `scan_line` first
 * and runs the grammar's parse on rejected lines, whose `ParseError` then supplies the column and
 * the reason. Findings come out in text order as `name:line:column: reason`, and a line adds to
 * either `skipped_` or `warnings_`, not both.
 */
#include "check.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "recognizer.hpp"
#include "rule_table.hpp"
#include "star_lines.hpp"

namespace tamsel {
namespace {

std::string expected_list(const ParseError& error) {
  std::vector<std::string_view> names;
  for (const Rule rule : error.expected) {
    // Several rules read the same to a person (the two link forms, the four headings) and
    // are named once.
    const auto name = facts_of(rule).wanted;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names come out as "a, b or c", two as "a or b".
    if (i != 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

Finding at_byte(std::string_view line, std::size_t offset, std::string reason) {
  // Columns count characters, not bytes: offset 3 in "*é" follows two characters and gives column
  // 3.
  return {count_chars(line.substr(0, offset)) + 1, std::move(reason)};
}

}  // namespace

Finding skipped_line(std::string_view line, const std::optional<ParseError>& failure) {
  if (!failure) return {1, "not listed: only levels one to three become items"};
  // `find_first_not_of` returns `npos` for a line of stars alone; `min` turns that into the line's
  // length, the true star count.
  if (std::min(line.find_first_not_of('*'), line.size()) > std::size_t{deepest_heading}) {
    return {deepest_heading + 1, "five or more stars make no heading"};
  }
  // A failure at the line's end leaves an empty rest, which is shown as "end of line".
  std::string reason = "unexpected " + describe_char(line.substr(failure->position));
  if (!failure->expected.empty()) reason += "; expected " + expected_list(*failure);
  return at_byte(line, failure->position, std::move(reason));
}

std::optional<Finding> item_warning(std::string_view line, int level) {
  const auto after_stars = static_cast<std::size_t>(level);
  // The line must be longer than `level`, as this index is unchecked. For "**a" at level 2 it
  // reads 'a' and reports column 3.
  if (line[after_stars] == ' ') return std::nullopt;
  return Finding{after_stars + 1,
                 "warning: no space after the stars: Org reads this line as text, not as a "
                 "heading"};
}

void append_finding(std::string& out, std::string_view name, std::size_t line,
                    const Finding& finding) {
  out += name;
  out += ':';
  out += std::to_string(line);
  out += ':';
  out += std::to_string(finding.column);
  out += ": ";
  out += finding.reason;
  out += '\n';
}

void Checker::add(std::string_view lines, std::size_t first_line, std::string& out) {
  const char* const begin = lines.data();
  const char* const end = begin + lines.size();
  // Lines are numbered only where a finding needs it, by counting the LFs passed since.
  std::size_t number = first_line;
  const char* counted = begin;
  const auto number_of = [&](const char* line) {
    // Adds to the running number, so calls must come with ascending line starts.
    number += count_lfs({counted, static_cast<std::size_t>(line - counted)});
    counted = line;
    return number;
  };
  for (const char* start = next_star_line(begin, begin, end); start != nullptr;) {
    const char* const stop = line_end(start, end);
    const auto line = without_cr({start, static_cast<std::size_t>(stop - start)});
    Heading first;
    if (!scan_line(line, first)) {
      // Only the grammar's own parse says where a line fails and what it expected there.
      const auto failure = OrgParser::failure(Rule::input, line);
      if (!failure) {
        throw std::logic_error("the grammar accepts a line that the converter rejects");
      }
      ++skipped_;
      append_finding(out, name_, number_of(start), skipped_line(line, failure));
    } else if (first.level > deepest_item) {
      ++skipped_;
      append_finding(out, name_, number_of(start), skipped_line(line, std::nullopt));
    } else if (const auto warning = item_warning(line, first.level)) {
      ++warnings_;
      append_finding(out, name_, number_of(start), *warning);
    }
    // Without an LF at `stop`, `stop + 1` would pass the end of the text.
    start = stop != end ? next_star_line(stop + 1, begin, end) : nullptr;
  }
}

}  // namespace tamsel
