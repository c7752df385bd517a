// What `tamsel --check` reports of an outline, in the form compilers use,
// "NAME:LINE:COLUMN: reason": every line that begins with a star but makes no item, and why;
// and, as warnings, the items whose stars no space follows, which Org itself reads as text
// ("*Note* this" becomes the item "Note").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib.hpp"

namespace tamsel {

class Checker {
 public:
  // `name` is what the diagnostics call the outline.
  explicit Checker(std::string name) : name_(std::move(name)) {}

  // Checks a run of whole lines, as `OutlineStream::add` takes them, whose first line is
  // line `first_line` of the outline, and appends a line to `out` for each finding. `lines`
  // is valid UTF-8. Whoever reads the runs counts their lines already (to place a byte that
  // is not UTF-8), so they are not counted twice.
  void add(std::string_view lines, std::size_t first_line, std::string& out);

  // The lines found so far that make no item, and the warnings.
  std::size_t skipped() const noexcept { return skipped_; }
  std::size_t warnings() const noexcept { return warnings_; }

 private:
  std::string name_;
  std::size_t skipped_ = 0;
  std::size_t warnings_ = 0;
};

// What one line that begins with a star is reported for: where, counted in characters from 1,
// and why.
struct Finding {
  std::size_t column;
  std::string reason;  // "warning: ..." for a warning
};

// The finding for `line` (without its terminator), which begins with a star and makes no
// item. `failure` is why it does not parse from `input`; a line that parses is of level four.
Finding skipped_line(std::string_view line, const std::optional<ParseError>& failure);

// The warning for a line that makes an item of the heading `level`, when no space follows
// its stars.
std::optional<Finding> item_warning(std::string_view line, int level);

// Appends "NAME:LINE:COLUMN: reason" and an LF to `out`.
void append_finding(std::string& out, std::string_view name, std::size_t line,
                    const Finding& finding);

}  // namespace tamsel
