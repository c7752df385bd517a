// What the server looks for in a line of a note as an editor holds it: an Org heading, the
// link or the hashtag at a place, every link of a line, and the places a tag is named; and
// the text of a note as the disk has it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::cli::lsp {

// A heading of Org's: its level, and its text after the stars and their space.
struct Heading {
  std::size_t level;
  std::string_view text;
};
std::optional<Heading> heading_of(std::string_view line);

// A link's target, and where its markup lies in its line.
struct LinkAt {
  std::string_view target;
  std::size_t begin, end;
};
// The link whose markup holds the byte `at` of `line`.
std::optional<LinkAt> link_at(std::string_view line, std::size_t at);
// Calls `each(target, begin, end)` for every link of `line`, in order.
void each_link(std::string_view line,
               const std::function<void(std::string_view, std::size_t, std::size_t)>& each);

// Whether `c` may be part of a hashtag's name, as far as a line is cut into words.
bool tag_byte(char c) noexcept;
// The name of the hashtag at the byte `at` of `line` (on its '#' or in its name), where it
// stands on its own, as a site's tags do.
std::optional<std::string_view> hashtag_at(std::string_view line, std::size_t at);
// Calls `each(begin, end)` for every place `line` names the tag `tag` as a site reads tags:
// a hashtag of a heading (its name, without the '#'), or a name of #+FILETAGS.
void each_tag_place(std::string_view line, std::string_view tag,
                    const std::function<void(std::size_t, std::size_t)>& each);

// Whether `text` holds `part`, and begins with it, ASCII letters' case aside.
bool icontains(std::string_view text, std::string_view part);
bool istarts(std::string_view text, std::string_view part);

// The text of the file at `path`, or nothing where it cannot be read.
std::optional<std::string> read_text_of(const std::string& path);

}  // namespace tamsel::cli::lsp
