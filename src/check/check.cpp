// What --check finds on each line that begins with a star: the recognizer decides whether it
// makes an item, and a line that does not is parsed again to say why, in the grammar's words.
#include "check.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "onepass/recognizer.hpp"
#include "onepass/star_lines.hpp"
#include "text.hpp"
#include "tree/grammar.hpp"
#include "tree/rule_table.hpp"

namespace tamsel {
namespace {

// The punctuation heading text may hold, as the grammar lists it.
template <char... Cs>
constexpr std::array<char, sizeof...(Cs)> listed(const tao::pegtl::one<Cs...>&) noexcept {
  return {Cs...};
}

// "heading text (letters, digits, spaces and : ' ...)": what text may hold, from the grammar.
std::string heading_text() {
  std::string out = "heading text (letters, digits, spaces and";
  for (const char c : listed(grammar::select_punc{})) {
    if (c != ' ') (out += ' ') += c;
  }
  return out + ")";
}

// What the grammar wanted where the line failed, as a note-taker would say it; empty when it
// wanted nothing a person would write there.
std::string expected_list(const ParseError& error) {
  std::vector<std::string> names;
  for (const Rule rule : error.expected) {
    // Several rules read the same to a person (the two link forms) and are named once.
    std::string name(facts_of(rule).wanted);
    if (rule == Rule::text) name = heading_text();
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

// Org reads a line as a heading only when a space follows its stars; a line of stars and
// text with none (such as "*bold* words") is text to it.
bool space_after_stars(std::string_view line) {
  const std::size_t stars = std::min(line.find_first_not_of('*'), line.size());
  return stars < line.size() && line[stars] == ' ';
}

}  // namespace

Codes Codes::named(std::string_view name) noexcept {
  // Codes are upper case; a name in lower case stands for the same (ASCII only, whatever the
  // locale).
  const auto same = [](char given, char code) {
    return (given >= 'a' && given <= 'z' ? given - 'a' + 'A' : given) == code;
  };
  Codes codes;
  for (const CodeFacts& facts : all_codes) {
    if (!name.empty() && name.size() <= facts.name.size() &&
        std::equal(name.begin(), name.end(), facts.name.begin(), same)) {
      codes.bits_ |= 1u << static_cast<unsigned>(facts.code);
    }
  }
  return codes;
}

Finding level_four_line() {
  return {Code::level_four, 1, "not listed: only levels one to three become items"};
}

Finding rejected_line(std::string_view line, const ParseError& failure) {
  if (std::min(line.find_first_not_of('*'), line.size()) > std::size_t{deepest_heading}) {
    return {Code::five_stars, deepest_heading + 1, "five or more stars make no heading"};
  }
  std::string reason = "unexpected " + describe_char(line.substr(failure.position));
  if (const std::string wanted = expected_list(failure); !wanted.empty()) {
    reason += "; expected " + wanted;
  }
  return {space_after_stars(line) ? Code::rejected : Code::text_star,
          count_chars(line.substr(0, failure.position)) + 1, std::move(reason)};
}

std::optional<Finding> item_warning(std::string_view line, int level) {
  const auto after_stars = static_cast<std::size_t>(level);
  if (line[after_stars] == ' ') return std::nullopt;
  return Finding{Code::no_space, after_stars + 1,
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
  out += " [";
  out += facts_of(finding.code).name;
  out += "]\n";
}

void Checker::report(std::string& out, std::size_t line, const Finding& finding) {
  if (!reported_.has(finding.code)) return;
  ++(facts_of(finding.code).warning ? warnings_ : skipped_);
  append_finding(out, name_, line, finding);
}

void Checker::add(std::string_view lines, std::size_t first_line, std::string& out) {
  const char* const begin = lines.data();
  const char* const end = begin + lines.size();
  // Lines are numbered only where a finding needs it, by counting the LFs passed since.
  std::size_t number = first_line;
  const char* counted = begin;
  const auto number_of = [&](const char* line) {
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
      report(out, number_of(start), rejected_line(line, *failure));
    } else if (first.level > deepest_item) {
      report(out, number_of(start), level_four_line());
    } else {
      if (const auto warning = item_warning(line, first.level)) {
        report(out, number_of(start), *warning);
      }
      if (item_check_) {
        found_.clear();
        item_check_(line, found_);
        for (const Finding& finding : found_) report(out, number_of(start), finding);
      }
    }
    start = stop != end ? next_star_line(stop + 1, begin, end) : nullptr;
  }
}

}  // namespace tamsel
