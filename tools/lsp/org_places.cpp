/*
 * Finds headings, links and tags in a single line by scanning its bytes, without parsing the note
 * around it. Places are byte offsets with the end one past the last byte, and the text handed back
 * is a view into the line, which has to outlive it. `link_at` is built on `each_link`, and the tag
 * functions share `tag_byte`, so they agree on where a link or a tag ends.
 */
#include "org_places.hpp"

#include <algorithm>

#include "io/files.hpp"
#include "site/note_reader.hpp"
#include "text.hpp"

namespace tamsel::cli::lsp {
namespace {

// The largest note read from the disk to answer a request.
constexpr std::size_t largest_read = std::size_t{64} << 20;

// Folds ASCII letters only; the bytes of other characters must be equal, so "É" and "é" differ.
bool iequal(char a, char b) noexcept {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return lower(a) == lower(b);
}

}  // namespace

// "**bold**" is no heading, for want of a blank after the stars, nor is "*" alone; "* " is one
// with empty text.
std::optional<Heading> heading_of(std::string_view line) {
  std::size_t stars = 0;
  while (stars < line.size() && line[stars] == '*') ++stars;
  if (stars == 0 || stars == line.size() || (line[stars] != ' ' && line[stars] != '\t')) {
    return std::nullopt;
  }
  return Heading{stars, trimmed(line.substr(stars))};
}

void each_link(std::string_view line,
               const std::function<void(std::string_view, std::size_t, std::size_t)>& each) {
  // The search goes on just past the "[[", not past the link: in "[[a [[b]]" the first try holds
  // another "[[" and is dropped, and the second gives "b".
  for (std::size_t open = line.find("[["); open != std::string_view::npos;
       open = line.find("[[", open + 2)) {
    const std::size_t close = line.find("]]", open + 2);
    if (close == std::string_view::npos) return;
    const std::string_view inside = line.substr(open + 2, close - open - 2);
    const std::string_view target = inside.substr(0, inside.find("]["));
    if (!target.empty() && target.find("[[") == std::string_view::npos) {
      each(target, open, close + 2);
    }
  }
}

std::optional<LinkAt> link_at(std::string_view line, std::size_t at) {
  std::optional<LinkAt> found;
  each_link(line, [&](std::string_view target, std::size_t begin, std::size_t end) {
    if (begin <= at && at < end) found = LinkAt{target, begin, end};
  });
  return found;
}

// Bytes from 0x80 up count, which keeps letters outside ASCII whole without decoding them.
bool tag_byte(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z');
}

std::optional<std::string_view> hashtag_at(std::string_view line, std::size_t at) {
  // Goes back to the start of the tag: in "see #work", 6 leads to 5, and 4, on the "#" itself, is
  // moved on to 5.
  std::size_t begin = std::min(at, line.size());
  while (begin > 0 && tag_byte(line[begin - 1])) --begin;
  if (begin < line.size() && line[begin] == '#') ++begin;  // on the '#'
  if (begin == 0 || line[begin - 1] != '#') return std::nullopt;
  std::size_t end = begin;
  while (end < line.size() && tag_byte(line[end])) ++end;
  if (end == begin || !hashtag_on_its_own(line, begin - 1, end - begin)) return std::nullopt;
  return line.substr(begin, end - begin);
}

void each_tag_place(std::string_view line, std::string_view tag,
                    const std::function<void(std::size_t, std::size_t)>& each) {
  if (istarts(line, "#+filetags:")) {
    const std::string wanted = ":" + std::string(tag) + ":";
    // Steps by one byte because neighbours share a colon: in ":a:a:" the tag "a" is found at both
    // 0 and 2.
    for (std::size_t at = line.find(wanted); at != std::string_view::npos;
         at = line.find(wanted, at + 1)) {
      each(at + 1, at + 1 + tag.size());
    }
    return;
  }
  if (!heading_of(line)) return;
  for (std::size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
    std::size_t end = at + 1;
    while (end < line.size() && tag_byte(line[end])) ++end;
    // The whole run of tag bytes is compared, so "work" is not found in "#workshop".
    if (line.substr(at + 1, end - at - 1) == tag && hashtag_on_its_own(line, at, end - at - 1)) {
      each(at + 1, end);
    }
  }
}

bool icontains(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), iequal) != text.end();
}

bool istarts(std::string_view text, std::string_view part) {
  // The sizes come first, as `std::equal` would otherwise read past the end of a shorter text.
  return text.size() >= part.size() && std::equal(part.begin(), part.end(), text.begin(), iequal);
}

std::optional<std::string> read_text_of(const std::string& path) {
  try {
    const auto file = open_regular(path, path, largest_read);
    if (!file) return std::nullopt;
    return read_whole(*file, path, largest_read);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

}  // namespace tamsel::cli::lsp
