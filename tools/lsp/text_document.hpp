// A note as the editor holds it, and the places in it as the protocol counts them: a line
// and a character, the character counted in the units the client and the server agreed on
// (UTF-8 bytes, or UTF-16 code units, the protocol's default). Lines end at LF, CRLF or CR,
// as the protocol has it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli::lsp {

enum class Encoding { utf8, utf16 };

struct Position {
  std::size_t line = 0;
  std::size_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// The units of `text` (valid UTF-8) in `encoding`.
std::size_t units_of(std::string_view text, Encoding encoding) noexcept;
// The bytes of `text` that its first `units` units take; all of it where it has fewer, and
// never the middle of a character.
std::size_t bytes_of_units(std::string_view text, std::size_t units, Encoding encoding) noexcept;

class TextDocument {
 public:
  explicit TextDocument(std::string text = {});

  const std::string& text() const noexcept { return text_; }
  std::size_t lines() const noexcept { return starts_.size(); }
  // Line `n` (from 0), without its end; empty past the last.
  std::string_view line(std::size_t n) const noexcept;
  // Where line `n` begins; the end of the text past the last.
  std::size_t line_start(std::size_t n) const noexcept;

  // The offset of `position`: a character past its line's end is the line's end, a line past
  // the last the text's end.
  std::size_t offset_of(Position position, Encoding encoding) const noexcept;
  Position position_of(std::size_t offset, Encoding encoding) const noexcept;

  // Replaces the bytes from `from` to `to` with `with`.
  void replace(std::size_t from, std::size_t to, std::string_view with);

 private:
  void find_lines();

  std::string text_;
  std::vector<std::size_t> starts_;  // of each line
};

}  // namespace tamsel::cli::lsp
