/*
 * Builds the HTML that stands before and after a converted outline, and reads the title and
 * language the outline gives itself. page_head and page_tail cut the same template at its fragment
 * placeholder, so the caller writes head, fragment and tail in that order. Keywords gathers its
 * findings over successive runs of lines, and they are complete only once it has met the first
 * heading or the outline has ended. A separate check tells from a file's first bytes whether it
 * carries a generated file's mark.
 */
#include "page.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/limits.hpp"
#include "dates.hpp"
#include "page_template.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view fragment_placeholder = "{fragment}";

void append_style(std::string& out, std::string_view css_url, bool site) {
  if (css_url.empty()) {
    out += "<style>\n";
    out += page_stylesheet;
    if (site) out += site_stylesheet;
    out += "</style>";
  } else {
    out += "<link rel=\"stylesheet\" href=\"";
    append_html_escaped(out, css_url);
    out += "\">";
  }
}

void append_language(std::string& out, std::string_view language) {
  if (language.empty()) return;
  // The leading space is part of what is filled in, so an empty language leaves nothing behind,
  // not even a space.
  out += " lang=\"";
  append_html_escaped(out, language);
  out += '"';
}

}  // namespace

std::string page_head(std::string_view title, std::string_view language, std::string_view css_url,
                      bool marked, std::string_view header) {
  std::string out;
  // One pass over the template, so that nothing filled in is read as a placeholder.
  std::string_view rest = page_template.substr(0, page_template.find(fragment_placeholder));
  for (auto open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
    out.append(rest.substr(0, open));
    rest.remove_prefix(open);
    if (rest.starts_with("{title}")) {
      append_html_escaped(out, title);
      rest.remove_prefix(7);
    } else if (rest.starts_with("{lang}")) {
      append_language(out, language);
      rest.remove_prefix(6);
    } else if (rest.starts_with("{style}")) {
      append_style(out, css_url, marked);
      rest.remove_prefix(7);
    } else if (rest.starts_with("{generator}")) {
      if (marked) out.append(generator_mark).append("\n");
      rest.remove_prefix(11);
    } else if (rest.starts_with("{header}")) {
      // Put in as it is, unlike the title, so it must already be HTML.
      out.append(header);
      rest.remove_prefix(8);

    } else {
      // A brace that opens no placeholder is kept as text; without the step past it the loop would
      // find it again forever.
      out += '{';
      rest.remove_prefix(1);
    }
  }
  out.append(rest);
  return out;
}

bool carries_generator_mark(int fd) {
  // The mark follows the first lines of the template, whose only part of any length is the
  // language, at most some hundreds of bytes escaped.
  std::array<char, 4096> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    // pread leaves the descriptor's own offset alone, and after a short read the next one goes on
    // from `got`.
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const std::string_view text(head.data(), got);
  const auto at = text.find(generator_mark);
  if (text.starts_with(xml_head) || text.starts_with(js_head)) return true;
  // The mark counts only before the body, so a page that merely quotes it in its text does not
  // pass.
  return text.starts_with("<!DOCTYPE html>") && at != std::string_view::npos &&
         text.substr(0, at).find("<body") == std::string_view::npos;
}

std::string date_line(std::int64_t seconds, std::string_view label) {
  return "<p class=\"date\">" + std::string(label) + " <time datetime=\"" + date_time_utc(seconds) +
         "\">" + day_utc(seconds) + "</time></p>\n";
}

std::string page_tail(std::string_view footer) {
  constexpr std::string_view footer_placeholder = "{footer}";
  const auto tail =
      page_template.substr(page_template.find(fragment_placeholder) + fragment_placeholder.size());
  const auto at = tail.find(footer_placeholder);
  std::string out(tail.substr(0, at));
  out.append(footer);
  out.append(tail.substr(at + footer_placeholder.size()));
  return out;
}

namespace {

// Appends to `to` as much of `value` as keeps it within `most` characters: keywords longer
// than their limits (base/limits.hpp) are cut at a character.
void append_within(std::string& to, std::string_view value, std::size_t most) {
  // The inner min keeps the unsigned subtraction from wrapping when `to` is already longer than
  // `most`.
  std::size_t room = most - std::min(most, count_chars(to));
  std::size_t end = 0;
  // Bytes of the form 10xxxxxx go on a character already counted, so they are taken even with no
  // room left: with room for one, "é!" gives both bytes of "é" and stops before "!".
  while (end < value.size() && (room != 0 || (value[end] & 0xC0) == 0x80)) {
    if ((value[end] & 0xC0) != 0x80) --room;
    ++end;
  }
  to.append(value.substr(0, end));
}

}  // namespace

bool Keywords::read(std::string_view lines) {
  if (done_) return true;
  // Only the lines before the first that begins with a star are read.
  const auto heading = lines.starts_with('*') ? 0 : lines.find("\n*");
  // With no heading the position is npos, and the substr below takes the whole run.
  done_ = heading != std::string_view::npos;
  for_each_line(lines.substr(0, heading), [&](std::string_view line) {
    line = trimmed(line);
    if (!line.starts_with("#+")) return;
    line.remove_prefix(2);
    if (iequals_ascii(line.substr(0, 6), "title:")) {
      const auto value = trimmed(line.substr(6));
      if (value.empty()) return;
      if (!title_.empty()) append_within(title_, " ", limits::longest_title);
      append_within(title_, value, limits::longest_title);
    } else if (iequals_ascii(line.substr(0, 9), "language:")) {
      // A later language line replaces an earlier one, even when its value is empty, while titles
      // add up.
      language_.clear();
      append_within(language_, trimmed(line.substr(9)), limits::longest_language);
    }
  });
  return done_;
}

}  // namespace tamsel::cli
