// What `tamsel --check` reports of an outline, in the form compilers use,
// "NAME:LINE:COLUMN: reason [CODE]": every line that begins with a star but makes no item,
// and why; and, as warnings, the items whose stars no space follows, which Org itself reads
// as text ("*Note* this" becomes the item "Note"). What a note's suppressions silence is
// left out, and a suppression that silences nothing is reported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/codes.hpp"
#include "check/suppressions.hpp"
#include "tree/parser.hpp"

namespace tamsel {

// What a caller finds in a line that makes an item, beyond what the line itself says: where
// its links lead, which only the caller can look at. Appends its findings to `found`.
using ItemCheck = std::function<void(std::string_view line, std::vector<Finding>& found)>;

// What a caller finds in the other lines (those that begin with no star and are no comment)
// that hold any of its `needles`: where their links lead, say. `check` is given the line and
// its number, and appends its findings to `found`.
struct LineCheck {
  std::vector<std::string> needles;
  std::function<void(std::string_view line, std::size_t number, std::vector<Finding>& found)> check;
};

// Where a `Checker`'s findings go as it finds them, each with its line.
class FindingSink {
 public:
  virtual void found(std::size_t line, const Finding& finding) = 0;

 protected:
  ~FindingSink() = default;
};

class Checker {
 public:
  // Only the findings of `reported` codes are written and counted. `item_check`, where
  // given, looks at every line that makes an item too, and `line_check` at the other lines
  // that hold its needles.
  explicit Checker(Codes reported = Codes::all(), ItemCheck item_check = {},
                   LineCheck line_check = {})
      : reported_(reported),
        item_check_(std::move(item_check)),
        line_check_(std::move(line_check)) {}

  // Checks a run of whole lines, as `OutlineStream::add` takes them, whose first line is
  // line `first_line` of the outline, and gives `out` each finding, in the order of the
  // lines. `lines` is valid UTF-8. Whoever reads the runs counts their lines already (to
  // place a byte that is not UTF-8), so they are not counted twice.
  void add(std::string_view lines, std::size_t first_line, FindingSink& out);

  // After the last run: gives `out` what only the whole outline shows (the suppressions of
  // the whole file that silenced nothing). A suppression of the whole file may come after
  // what it silences, so of what `out` was given, the findings of `silenced()` codes are to
  // be dropped; the counts leave them out.
  void finish(FindingSink& out);
  Codes silenced() const noexcept { return silenced_; }

  // The findings reported of each code, and of those, the ones of headings that make no
  // item, and the warnings.
  const CodeCounts& counts() const noexcept { return counts_; }
  std::size_t skipped() const noexcept { return count_of_kind(counts_, false); }
  std::size_t warnings() const noexcept { return count_of_kind(counts_, true); }

 private:
  // A suppression of the next line, waiting for it; the line may begin the next run.
  struct Waiting {
    std::size_t line;
    std::vector<SilencedName> names;
    std::vector<bool> used;
    bool ends_run;
  };

  // `number_of()` gives the line's number.
  template <typename NumberOf>
  void check_star_line(std::string_view line, NumberOf&& number_of, FindingSink& out);
  // Reports what `found_` holds of the line numbered `number_of()`, but what the waiting
  // suppression silences.
  template <typename NumberOf>
  void report_found(NumberOf&& number_of, FindingSink& out);
  // The first line at or after `p` of the run [begin, end) that holds a needle of
  // `line_check_`, found once for each needle where it lies after the last: nullptr where
  // none does.
  const char* next_needle_line(const char* p, const char* begin, const char* end);
  void read_suppression(std::string_view line, std::size_t number, bool ends_run, FindingSink& out);
  // Reports the names of the waiting suppression that silenced nothing.
  void settle(FindingSink& out);
  void report(FindingSink& out, std::size_t line, const Finding& finding);

  Codes reported_;
  ItemCheck item_check_;
  LineCheck line_check_;
  std::vector<const char*> needles_at_;  // in the run being checked, where each was last found
  std::vector<Finding> found_;           // in the line being checked
  std::optional<Waiting> waiting_;
  // The suppressions of the whole file, each name once, with its line, and whether a
  // finding of its codes was seen.
  std::vector<std::pair<std::size_t, SilencedName>> file_names_;
  Codes seen_;  // the codes of what was found, reported or not, and not silenced at its line
  Codes silenced_;
  CodeCounts counts_{};
};

// Every finding as it came, for a caller that keeps all of an outline's.
struct FindingList : FindingSink {
  void found(std::size_t line, const Finding& finding) override {
    list.emplace_back(line, finding);
  }
  // "NAME:LINE:COLUMN: reason [CODE]" for each, the findings of `silenced` codes left out.
  std::string text(std::string_view name, Codes silenced) const;

  std::vector<std::pair<std::size_t, Finding>> list;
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
