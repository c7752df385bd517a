/*
 * Builds the page in one string: the template's text is copied up to each '{', where a known
 * placeholder is replaced and any other brace kept.
 */
#include "page.hpp"

#include "escape.hpp"
#include "page_template.hpp"

namespace tamsel::cli {
namespace {

void append_style(std::string& out, std::string_view css_url) {
  if (css_url.empty()) {
    out += "<style>\n";
    // Not escaped, since HTML decodes no character references inside a style element.
    out += page_stylesheet;
    out += "</style>";
  } else {
    out += "<link rel=\"stylesheet\" href=\"";
    append_html_escaped(out, css_url);
    out += "\">";
  }
}

}  // namespace

std::string page(std::string_view fragment, std::string_view title, std::string_view css_url) {
  std::string out;
  // Only an estimate: escaping can lengthen the title, and the string then grows as needed.
  out.reserve(page_template.size() + page_stylesheet.size() + title.size() + fragment.size());
  // One pass over the template, so that nothing filled in is read as a placeholder.
  std::string_view rest = page_template;
  for (auto open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
    out.append(rest.substr(0, open));
    rest.remove_prefix(open);
    if (rest.starts_with("{title}")) {
      append_html_escaped(out, title);
      // The length of "{title}", braces included; each branch must drop exactly what it matched.
      rest.remove_prefix(7);
    } else if (rest.starts_with("{style}")) {
      append_style(out, css_url);
      rest.remove_prefix(7);
    } else if (rest.starts_with("{fragment}")) {
      out.append(fragment);
      rest.remove_prefix(10);
    } else {
      // Stepping over this brace keeps the loop moving: left in place, it would be found at 0
      // again for ever.
      out += '{';
      rest.remove_prefix(1);
    }
  }
  out.append(rest);
  return out;
}

}  // namespace tamsel::cli
