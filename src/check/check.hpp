// What `tamsel --check` reports of an outline, in the form compilers use,
// "NAME:LINE:COLUMN: reason [CODE]": every line that begins with a star but makes no item,
// and why; and, as warnings, the items whose stars no space follows, which Org itself reads
// as text ("*Note* this" becomes the item "Note").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tree/parser.hpp"

namespace tamsel {

// The kinds of finding. Each has a code that stays the same from release to release, so
// that a repository's settings can name the ones it keeps, as linters' codes are named.
enum class Code : std::uint8_t {
  rejected,    // a heading the grammar rejects
  level_four,  // a heading of level four, which makes no item
  five_stars,  // five or more stars
  text_star,   // stars that no space follows, on a line the grammar rejects: Org's text
  no_space,    // an item whose stars no space follows, which Org reads as text
  no_note,     // a link to a note that is not there, which the caller's `ItemCheck` finds
};

struct CodeFacts {
  Code code;
  std::string_view name;  // "E101"
  bool warning;
  std::string_view meaning;
};

inline constexpr std::array<CodeFacts, 6> all_codes{{
    {Code::rejected, "E101", false,
     "a heading the grammar rejects: a character or mark it does not allow"},
    {Code::level_four, "E102", false, "a heading of level four, which makes no item"},
    {Code::five_stars, "E103", false, "five or more stars, which make no heading"},
    {Code::text_star, "E104", false,
     "stars with no space after them, on a line the grammar rejects (Org reads it as text, "
     "such as *bold* words)"},
    {Code::no_space, "W201", true,
     "an item whose stars no space follows (Org reads the line as text)"},
    {Code::no_note, "W301", true, "a link to a note that does not exist"},
}};

constexpr const CodeFacts& facts_of(Code code) noexcept {
  return all_codes[static_cast<std::size_t>(code)];
}

// A set of codes.
class Codes {
 public:
  static constexpr Codes all() noexcept { return Codes((1u << all_codes.size()) - 1); }
  constexpr Codes() noexcept = default;

  // The codes `name` stands for: the code itself ("E102"), or every code it begins
  // ("E1", "W"); none when it stands for no code.
  static Codes named(std::string_view name) noexcept;

  constexpr bool has(Code code) const noexcept {
    return (bits_ >> static_cast<unsigned>(code)) & 1u;
  }
  constexpr bool empty() const noexcept { return bits_ == 0; }
  constexpr Codes operator|(Codes other) const noexcept { return Codes(bits_ | other.bits_); }
  constexpr Codes without(Codes other) const noexcept { return Codes(bits_ & ~other.bits_); }
  constexpr bool operator==(const Codes&) const noexcept = default;

 private:
  constexpr explicit Codes(unsigned bits) noexcept : bits_(bits) {}
  unsigned bits_ = 0;
};

// What one line that begins with a star is reported for: its kind, where, counted in
// characters from 1, and why.
struct Finding {
  Code code;
  std::size_t column;
  std::string reason;  // "warning: ..." for a warning
};

// What a caller finds in a line that makes an item, beyond what the line itself says: where
// its links lead, which only the caller can look at. Appends its findings to `found`.
using ItemCheck = std::function<void(std::string_view line, std::vector<Finding>& found)>;

class Checker {
 public:
  // `name` is what the diagnostics call the outline; only the findings of `reported` codes
  // are written and counted. `item_check`, where given, looks at every line that makes an
  // item too.
  explicit Checker(std::string name, Codes reported = Codes::all(), ItemCheck item_check = {})
      : name_(std::move(name)), reported_(reported), item_check_(std::move(item_check)) {}

  // Checks a run of whole lines, as `OutlineStream::add` takes them, whose first line is
  // line `first_line` of the outline, and appends a line to `out` for each finding. `lines`
  // is valid UTF-8. Whoever reads the runs counts their lines already (to place a byte that
  // is not UTF-8), so they are not counted twice.
  void add(std::string_view lines, std::size_t first_line, std::string& out);

  // The lines reported so far that make no item, and the warnings.
  std::size_t skipped() const noexcept { return skipped_; }
  std::size_t warnings() const noexcept { return warnings_; }

 private:
  void report(std::string& out, std::size_t line, const Finding& finding);

  std::string name_;
  Codes reported_;
  ItemCheck item_check_;
  std::vector<Finding> found_;  // by `item_check_`, in a line
  std::size_t skipped_ = 0;
  std::size_t warnings_ = 0;
};

// The finding for `line` (without its terminator), which begins with a star and does not
// parse from `input`, for the reason `failure`.
Finding rejected_line(std::string_view line, const ParseError& failure);

// The finding for a line that parses as a heading of level four, which makes no item.
Finding level_four_line();

// The warning for a line that makes an item of the heading `level`, when no space follows
// its stars.
std::optional<Finding> item_warning(std::string_view line, int level);

// Appends "NAME:LINE:COLUMN: reason [CODE]" and an LF to `out`.
void append_finding(std::string& out, std::string_view name, std::size_t line,
                    const Finding& finding);

}  // namespace tamsel
