#include "suppressions.hpp"

#include <algorithm>
#include <cstring>

#include "text.hpp"

namespace tamsel {
namespace {

constexpr std::string_view heading_mark = "tamsel:";  // after "# "
constexpr std::string_view file_key = "#+tamsel_ignore:";

bool blank(char c) noexcept {
  return c == ' ' || c == '\t';
}

std::string_view without_blanks(std::string_view text) noexcept {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  return text;
}

// Whether `text` begins with the lower-case ASCII `word`, in any case.
bool begins_with_any_case(std::string_view text, std::string_view word) noexcept {
  return text.size() >= word.size() && iequals_ascii(text.substr(0, word.size()), word);
}

Finding malformed(std::size_t column, std::size_t end_column, std::string reason) {
  return {Code::bad_quiet, column, "warning: " + std::move(reason), end_column};
}

// Whether a name is shown in a message as it is: a short run of letters and digits, as a code
// is; any other (a control character, a line's worth) is only pointed at by its column.
bool shown_as_is(std::string_view name) noexcept {
  constexpr std::size_t longest = 8;
  if (name.size() > longest) return false;
  for (const char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// The names of codes in `line` from `at` on, separated by spaces, tabs or commas; each that
// stands for no code makes `found` malformed.
void read_names(std::string_view line, std::size_t at, Suppression& found) {
  std::size_t counted = 0;  // the characters before `counted_to`
  std::size_t counted_to = 0;
  const auto column_at = [&](std::size_t to) {
    counted += count_chars(line.substr(counted_to, to - counted_to));
    counted_to = to;
    return counted + 1;
  };
  while (at < line.size()) {
    const char c = line[at];
    if (blank(c) || c == ',') {
      ++at;
      continue;
    }
    std::size_t stop = at;
    while (stop < line.size() && !blank(line[stop]) && line[stop] != ',') ++stop;
    const std::string_view name = line.substr(at, stop - at);
    const std::size_t column = column_at(at);
    const std::size_t end_column = column_at(stop);
    if (const Codes codes = Codes::named(name); !codes.empty()) {
      found.names.push_back({std::string(name), codes, column, end_column});
    } else {
      found.malformed.push_back(malformed(
          column, end_column,
          (shown_as_is(name) ? "unknown code '" + std::string(name) + "'" : "unknown code") +
              " (tamsel --list-codes lists them)"));
    }
    at = stop;
  }
}

}  // namespace

std::optional<Suppression> suppression_of(std::string_view line) {
  const std::string_view text = without_blanks(line);
  const auto at = [&](std::string_view rest) { return line.size() - rest.size(); };
  const std::size_t start = count_chars(line.substr(0, at(text))) + 1;
  const std::size_t end = count_chars(line) + 1;
  Suppression found;
  if (begins_with_any_case(text, file_key)) {
    found.whole_file = true;
    read_names(line, at(text.substr(file_key.size())), found);
    if (found.names.empty() && found.malformed.empty()) {
      found.malformed.push_back(
          malformed(start, end, "a suppression names its codes: '#+TAMSEL_IGNORE: E102'"));
    }
    return found;
  }
  // An Org comment: '#' and a space or tab, and then the mark.
  if (text.size() < 2 || text[0] != '#' || !blank(text[1])) return std::nullopt;
  std::string_view rest = without_blanks(text.substr(1));
  if (!rest.starts_with(heading_mark)) return std::nullopt;
  rest = without_blanks(rest.substr(heading_mark.size()));
  constexpr std::string_view ignore = "ignore";
  if (!rest.starts_with(ignore) || (rest.size() > ignore.size() && !blank(rest[ignore.size()]))) {
    found.malformed.push_back(
        malformed(start, end,
                  "a suppression is '# tamsel: ignore CODE ...', such as '# tamsel: ignore E102'"));
    return found;
  }
  read_names(line, at(rest.substr(ignore.size())), found);
  if (found.names.empty() && found.malformed.empty()) {
    found.malformed.push_back(
        malformed(start, end, "a suppression names its codes: '# tamsel: ignore E102'"));
  }
  return found;
}

bool may_be_suppression(std::string_view beginning) noexcept {
  const std::string_view text = without_blanks(beginning);
  // Whether `rest` is the mark `mark` so far: the line may go on to be it.
  const auto marked = [](std::string_view rest, std::string_view mark) {
    const std::size_t n = std::min(rest.size(), mark.size());
    return iequals_ascii(rest.substr(0, n), mark.substr(0, n));
  };
  if (text.empty()) return true;
  if (marked(text, file_key)) return true;
  if (text[0] != '#') return false;
  if (text.size() == 1) return true;
  return blank(text[1]) && marked(without_blanks(text.substr(1)), heading_mark);
}

const char* next_comment_line(const char* p, const char* begin, const char* end) noexcept {
  while (p != end) {
    const auto* hash =
        static_cast<const char*>(std::memchr(p, '#', static_cast<std::size_t>(end - p)));
    if (hash == nullptr) return nullptr;
    const char* start = hash;
    while (start != begin && blank(start[-1])) --start;
    // Only "# ..." and "#+..." may be suppressions; a hashtag in text is passed at once.
    if ((start == begin || start[-1] == '\n') && hash + 1 != end &&
        (blank(hash[1]) || hash[1] == '+')) {
      return start;
    }
    p = hash + 1;
  }
  return nullptr;
}

}  // namespace tamsel
