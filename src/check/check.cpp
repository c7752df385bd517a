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
  return {Code::level_four, 1, "not listed: only levels one to three become items",
          deepest_heading + 1};
}

Finding rejected_line(std::string_view line, const ParseError& failure) {
  if (const std::size_t stars = std::min(line.find_first_not_of('*'), line.size());
      stars > std::size_t{deepest_heading}) {
    return {Code::five_stars, deepest_heading + 1, "five or more stars make no heading", stars + 1};
  }
  std::string reason = "unexpected " + describe_char(line.substr(failure.position));
  if (const std::string wanted = expected_list(failure); !wanted.empty()) {
    reason += "; expected " + wanted;
  }
  const std::size_t column = count_chars(line.substr(0, failure.position)) + 1;
  return {space_after_stars(line) ? Code::rejected : Code::text_star, column, std::move(reason),
          failure.position < line.size() ? column + 1 : 0};
}

std::optional<Finding> item_warning(std::string_view line, int level) {
  const auto after_stars = static_cast<std::size_t>(level);
  if (line[after_stars] == ' ') return std::nullopt;
  return Finding{Code::no_space, after_stars + 1,
                 "warning: no space after the stars: Org reads this line as text, not as a "
                 "heading",
                 after_stars + 2};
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

void Checker::report(FindingSink& out, std::size_t line, const Finding& finding) {
  seen_ = seen_ | Codes::of(finding.code);
  if (!reported_.has(finding.code)) return;
  ++counts_[static_cast<std::size_t>(finding.code)];
  out.found(line, finding);
}

namespace {

Finding unused(const SilencedName& name, std::string_view where) {
  return {Code::unused_quiet, name.column,
          "warning: '" + name.text + "' silences nothing: " + std::string(where), name.end_column};
}

}  // namespace

void Checker::settle(FindingSink& out) {
  for (std::size_t i = 0; i < waiting_->names.size(); ++i) {
    if (!waiting_->used[i]) {
      report(out, waiting_->line, unused(waiting_->names[i], "the next line has no such finding"));
    }
  }
  waiting_.reset();
}

template <typename NumberOf>
void Checker::check_star_line(std::string_view line, NumberOf&& number_of, FindingSink& out) {
  found_.clear();
  Heading first;
  if (!scan_line(line, first)) {
    // Only the grammar's own parse says where a line fails and what it expected there.
    const auto failure = OrgParser::failure(Rule::input, line);
    if (!failure) throw std::logic_error("the grammar accepts a line that the converter rejects");
    found_.push_back(rejected_line(line, *failure));
  } else if (first.level > deepest_item) {
    found_.push_back(level_four_line());
  } else {
    if (auto warning = item_warning(line, first.level)) found_.push_back(std::move(*warning));
    if (item_check_) item_check_(line, found_);
  }
  report_found(number_of, out);
}

template <typename NumberOf>
void Checker::report_found(NumberOf&& number_of, FindingSink& out) {
  // Numbered only where something is to be said of it, or a suppression waits for it.
  if (found_.empty() && !waiting_) return;
  const std::size_t number = number_of();
  // A suppression is for the very next line, which lines passed over by the reader (and so
  // not in any run) count in too.
  if (waiting_ && number != waiting_->line + 1) settle(out);
  if (waiting_) {
    // The suppression on the line before silences what it names here.
    std::erase_if(found_, [&](const Finding& finding) {
      bool silenced = false;
      for (std::size_t i = 0; i < waiting_->names.size(); ++i) {
        if (waiting_->names[i].codes.has(finding.code)) {
          waiting_->used[i] = true;
          silenced = true;
        }
      }
      return silenced;
    });
    settle(out);
  }
  for (const Finding& finding : found_) report(out, number, finding);
}

void Checker::read_suppression(std::string_view line, std::size_t number, bool ends_run,
                               FindingSink& out) {
  auto suppression = suppression_of(line);
  if (!suppression) return;
  for (const Finding& finding : suppression->malformed) report(out, number, finding);
  if (!suppression->whole_file) {
    if (suppression->names.empty()) return;
    const std::size_t count = suppression->names.size();
    waiting_ = Waiting{number, std::move(suppression->names), std::vector<bool>(count), ends_run};
    return;
  }
  // A name the file has named already silences nothing more; each is kept once, which
  // keeps what is held to the few names there are.
  for (SilencedName& name : suppression->names) {
    const auto same = std::find_if(file_names_.begin(), file_names_.end(), [&](const auto& kept) {
      return kept.second.codes == name.codes;
    });
    if (same != file_names_.end()) {
      report(out, number,
             unused(name, "line " + std::to_string(same->first) + " names its codes already"));
    } else {
      file_names_.emplace_back(number, std::move(name));
    }
  }
}

const char* Checker::next_needle_line(const char* p, const char* begin, const char* end) {
  if (!line_check_.check) return nullptr;
  const std::string_view text(begin, static_cast<std::size_t>(end - begin));
  for (;;) {
    const char* first = end;
    for (std::size_t i = 0; i < line_check_.needles.size(); ++i) {
      const char*& at = needles_at_[i];
      if (at != nullptr && at < p) {
        const auto found = text.find(line_check_.needles[i], static_cast<std::size_t>(p - begin));
        at = found == std::string_view::npos ? nullptr : begin + found;
      }
      if (at != nullptr && at < first) first = at;
    }
    if (first == end) return nullptr;
    const char* start = first;
    while (start != p && start[-1] != '\n') --start;
    // A star line and a comment are read as such.
    if (*start != '*' && next_comment_line(start, begin, line_end(start, end)) != start) {
      return start;
    }
    const char* const stop = line_end(start, end);
    if (stop == end) return nullptr;
    p = stop + 1;
  }
}

void Checker::add(std::string_view lines, std::size_t first_line, FindingSink& out) {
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
  needles_at_.clear();
  for (const std::string& needle : line_check_.needles) {
    const auto found = lines.find(needle);
    needles_at_.push_back(found == std::string_view::npos ? nullptr : begin + found);
  }
  const char* star = next_star_line(begin, begin, end);
  const char* comment = next_comment_line(begin, begin, end);
  const char* other = next_needle_line(begin, begin, end);
  // The lines of each kind in turn, in the order they come.
  const auto first_of = [](const char* a, const char* b) {
    return a == nullptr ? b : b == nullptr ? a : std::min(a, b);
  };
  while (star != nullptr || comment != nullptr || other != nullptr) {
    const char* const start = first_of(star, first_of(comment, other));
    const char* const stop = line_end(start, end);
    const char* const next = stop != end ? stop + 1 : nullptr;
    const auto line = without_cr({start, static_cast<std::size_t>(stop - start)});
    if (start == star) {
      check_star_line(line, [&] { return number_of(start); }, out);
      star = next ? next_star_line(next, begin, end) : nullptr;
    } else if (start == comment) {
      if (waiting_) settle(out);
      read_suppression(line, number_of(start), stop == end || stop + 1 == end, out);
      comment = next ? next_comment_line(next, begin, end) : nullptr;
    } else {
      found_.clear();
      const std::size_t at = number_of(start);
      line_check_.check(line, at, found_);
      report_found([at] { return at; }, out);
      other = next ? next_needle_line(next, begin, end) : nullptr;
    }
  }
  // One whose next line was in this run and made no finding waits no longer.
  if (waiting_ && !waiting_->ends_run) settle(out);
}

void Checker::finish(FindingSink& out) {
  if (waiting_) settle(out);
  // A name of the whole file's is used when a finding of its codes was seen anywhere, and
  // one that names W401 is used by the reports of the others that silence nothing.
  if (std::any_of(file_names_.begin(), file_names_.end(),
                  [&](const auto& kept) { return !kept.second.codes.meets(seen_); })) {
    seen_ = seen_ | Codes::of(Code::unused_quiet);
  }
  for (const auto& [line, name] : file_names_) {
    if (!name.codes.meets(seen_)) report(out, line, unused(name, "the file has no such finding"));
    silenced_ = silenced_ | name.codes;
  }
  for (const CodeFacts& facts : all_codes) {
    if (silenced_.has(facts.code)) counts_[static_cast<std::size_t>(facts.code)] = 0;
  }
}

std::string FindingList::text(std::string_view name, Codes silenced) const {
  std::string out;
  for (const auto& [line, finding] : list) {
    if (!silenced.has(finding.code)) append_finding(out, name, line, finding);
  }
  return out;
}

}  // namespace tamsel
