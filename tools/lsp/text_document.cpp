/*
 * Converts between byte offsets in a note's text and the line and character positions an editor
 * sends. The table of line starts is rebuilt whenever the text is set or replaced, and the
 * look-ups in both directions rest on it. Characters are sized by their lead byte, so the text
 * must be valid UTF-8.
 */
#include "text_document.hpp"

#include <algorithm>

namespace tamsel::cli::lsp {
namespace {

// The bytes of the UTF-8 character that begins with `lead`.
std::size_t char_bytes(unsigned char lead) noexcept {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

std::size_t units_of(std::string_view text, Encoding encoding) noexcept {
  if (encoding == Encoding::utf8) return text.size();
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t bytes = char_bytes(static_cast<unsigned char>(text[at]));
    units += bytes == 4 ? 2 : 1;
    at += bytes;
  }
  return units;
}

std::size_t bytes_of_units(std::string_view text, std::size_t units, Encoding encoding) noexcept {
  std::size_t at = 0;
  for (std::size_t counted = 0; at < text.size();) {
    const std::size_t bytes = char_bytes(static_cast<unsigned char>(text[at]));
    const std::size_t taken = encoding == Encoding::utf8 ? bytes : bytes == 4 ? 2 : 1;
    // In UTF-16, for "a", a four-byte character and "b", 2 units stop at byte 1, as the pair would
    // make 3; 3 units give byte 5.
    if (counted + taken > units) break;
    counted += taken;
    at += bytes;
  }
  return std::min(at, text.size());
}

TextDocument::TextDocument(std::string text) : text_(std::move(text)) {
  find_lines();
}

void TextDocument::find_lines() {
  starts_.assign(1, 0);
  for (std::size_t at = 0; at < text_.size(); ++at) {
    // Steps onto the LF of a CRLF so that the pair ends one line: "a\r\nb" has starts 0 and 3.
    if (text_[at] == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n') ++at;
    if (text_[at] == '\n' || text_[at] == '\r') starts_.push_back(at + 1);
  }
}

std::size_t TextDocument::line_start(std::size_t n) const noexcept {
  return n < starts_.size() ? starts_[n] : text_.size();
}

std::string_view TextDocument::line(std::size_t n) const noexcept {
  if (n >= starts_.size()) return {};
  std::size_t end = n + 1 < starts_.size() ? starts_[n + 1] : text_.size();
  if (end > starts_[n] && text_[end - 1] == '\n') --end;
  if (end > starts_[n] && text_[end - 1] == '\r') --end;
  return std::string_view(text_).substr(starts_[n], end - starts_[n]);
}

std::size_t TextDocument::offset_of(Position position, Encoding encoding) const noexcept {
  if (position.line >= starts_.size()) return text_.size();
  return starts_[position.line] + bytes_of_units(line(position.line), position.character, encoding);
}

Position TextDocument::position_of(std::size_t offset, Encoding encoding) const noexcept {
  offset = std::min(offset, text_.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  // The first start is 0, so at least one entry is not after the offset and the subtraction cannot
  // wrap.
  const auto n = static_cast<std::size_t>(after - starts_.begin()) - 1;
  const std::string_view text = line(n);
  // An offset within the line's end counts as the end of its text: 2 in "a\r\nb" gives character
  // 1.
  const std::size_t in_line = std::min(offset - starts_[n], text.size());
  return {n, units_of(text.substr(0, in_line), encoding)};
}

void TextDocument::replace(std::size_t from, std::size_t to, std::string_view with) {
  from = std::min(from, text_.size());
  // Clamped after `from`, so the bounds are in order; a `to` before `from` makes this an
  // insertion.
  to = std::clamp(to, from, text_.size());
  text_.replace(from, to - from, with);
  find_lines();
}

}  // namespace tamsel::cli::lsp
