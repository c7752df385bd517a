// A complete HTML5 page around a converted outline, written as two parts, one before the
// fragment and one after it, so that the fragment can stream between them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamsel::cli {

// The part of page.html before its {fragment}, with its other placeholders filled in:
// {title} with `title` escaped, {lang} with a lang attribute for `language` (nothing when it
// is empty), {style} with the built-in stylesheet of page.css, or with a link to `css_url`
// (escaped) when one is given, and {generator} with `generator_mark` and its line for a
// `marked` page (a site's, which the mark says tamsel wrote, and whose built-in stylesheet
// has the site's rules too), with nothing for any other; and {header} with `header`.
std::string page_head(std::string_view title, std::string_view language, std::string_view css_url,
                      bool marked = false, std::string_view header = {});

// What a site's page says below its outline of when its note was written or changed,
// `seconds` since the epoch, `label` before it: "<p class="date">Changed <time
// datetime="2024-01-05T10:30:00Z">2024-01-05</time></p>".
std::string date_line(std::int64_t seconds, std::string_view label);

// What a page written into a site holds in its head, the first lines of the page.
inline constexpr std::string_view generator_mark = "<meta name=\"generator\" content=\"tamsel\">";

// The first lines of every XML file a site writes of its own (its feed, its sitemap), the
// second the mark that tamsel wrote it.
inline constexpr std::string_view xml_head =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- written by tamsel -->\n";

// The first line of every script a site writes of its own (its search's data), the mark that
// tamsel wrote it.
inline constexpr std::string_view js_head = "// written by tamsel\n";

// Whether the file open at `fd` begins as a page with `generator_mark` does, or as an XML
// file with `xml_head` or a script with `js_head`.
bool carries_generator_mark(int fd);

// The part of page.html after its {fragment}, {footer} filled in with `footer`.
std::string page_tail(std::string_view footer = {});

// What an outline says of itself in the keyword lines before its first heading, where Org
// files keep them: "#+TITLE: ..." (several are joined by spaces) and "#+LANGUAGE: ...", in
// any case.
class Keywords {
 public:
  // Reads keyword lines from `lines`, a run of whole lines, up to the first line that
  // begins with a star; returns whether it met one, after which nothing more is read.
  bool read(std::string_view lines);

  const std::string& title() const noexcept { return title_; }
  const std::string& language() const noexcept { return language_; }

 private:
  bool done_ = false;
  std::string title_;
  std::string language_;
};

}  // namespace tamsel::cli
