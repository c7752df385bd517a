// The lines of a note as Org reads them, beyond what the converter's grammar takes: a heading
// of any level ("** x", the stars and a space), its tags (":a:b:" at its end), a COMMENT
// heading, the lines of a property drawer, the keywords #+FILETAGS and #+TAMSEL_PUBLISH, and
// the links of any line. Each is read off a view of the line, nothing allocated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli {

// The level of an Org heading (its stars, followed by a space), or 0 for any other line.
std::size_t org_level(std::string_view line) noexcept;

// Whether the heading `line` of `level` is a COMMENT heading ("* COMMENT title").
bool is_comment_heading(std::string_view line, std::size_t level) noexcept;

// The tags at the end of the heading `line` (" :a:b:" after its title), in order; each of
// letters, digits and _ @ # %, as Org has them. None for a line that is no heading.
std::vector<std::string_view> heading_tags(std::string_view line);

// A line of a property drawer: where one begins (":PROPERTIES:"), ends (":END:"), or one of
// its properties (":NAME: value"), whatever the case of the name.
struct DrawerLine {
  enum Kind { none, begins, ends, property } kind = none;
  std::string_view name;
  std::string_view value;
};
DrawerLine drawer_line(std::string_view line) noexcept;

// The property drawers of a note, read line by line: the file's, before its first heading,
// and each heading's, right after it, with nothing but blank, comment, keyword or planning
// lines between.
class DrawerReader {
 public:
  // After a heading of Org's.
  void heading() noexcept { may_open_ = true, in_ = false; }
  // What the line `text` (trimmed, no heading) is to the drawers: whether it is a line of
  // one, and the ID it gives, where it is a drawer's ":ID:" (whatever the case).
  struct Read {
    bool drawer = false;
    std::string_view id;
  };
  Read line(std::string_view text) noexcept;
  // Whether a line that is no heading may be one of a drawer: none is until the next heading.
  bool watching() const noexcept { return may_open_ || in_; }

 private:
  bool may_open_ = true;  // a drawer may begin on the next line
  bool in_ = false;
};

// The value of the keyword line "#+NAME: value" (the name whatever its case), or nothing.
bool keyword_value(std::string_view line, std::string_view name, std::string_view& value) noexcept;

// The tags #+FILETAGS gives: ":a:b:" or words.
std::vector<std::string_view> file_tags(std::string_view value);

// Calls `each(target)` for the target of every bracket link of `line` ("[[target]]",
// "[[target][description]]"), in order.
template <typename Each>
void each_link_target(std::string_view line, const Each& each) {
  for (std::size_t at = line.find("[["); at != std::string_view::npos; at = line.find("[[", at)) {
    const std::size_t start = at + 2;
    const std::size_t end = line.find(']', start);
    if (end == std::string_view::npos) return;
    // "[[a [[b]]": the link is the inner one.
    const std::size_t inner = line.substr(0, end).find("[[", start);
    if (inner != std::string_view::npos) {
      at = inner;
      continue;
    }
    if (end > start) each(line.substr(start, end - start));
    at = end;
  }
}

// The lines of a note kept for its page: all but the subtrees of the headings to be left out
// (COMMENT headings, and those with a tag of `excluded`), each with every line below it up
// to the next heading of its level or above. Shown a note's runs of whole lines in order.
class KeptLines {
 public:
  explicit KeptLines(std::vector<std::string> excluded) : excluded_(std::move(excluded)) {}
  // The lines of the run `lines` that are kept: `lines` itself where all are, or else a copy
  // of them in `kept`.
  std::string_view keep(std::string_view lines, std::string& kept);

 private:
  // Whether `line` is kept, as lines before it were.
  bool kept(std::string_view line);

  std::vector<std::string> excluded_;
  std::size_t left_out_ = 0;  // the level of the heading being left out, 0 where none is
};

}  // namespace tamsel::cli
