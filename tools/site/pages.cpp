/*
 * Builds the pieces of HTML that a site's pages are put together from: the header of links, the
 * lists of pages, and the lists of tags and of their headings. Each function takes the path of the
 * page its piece will stand on, as links are written relative to it, and returns the piece as a
 * string. The lists come by value because they are sorted here first, by name_before, so a caller
 * may fill them in any order. Links go through append_link.
 */
#include "pages.hpp"

#include <algorithm>
#include <span>

#include "lib.hpp"
#include "links.hpp"

namespace tamsel::cli {

bool name_before(std::string_view a, std::string_view b) {
  // In one pass, as the index sorts a tree's titles with it.
  const auto folded = [](char c) {
    // Unsigned, so that the bytes of letters beyond ASCII, 0x80 and up, come after ASCII ones
    // whether or not char is signed.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
  };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (folded(a[i]) != folded(b[i])) return folded(a[i]) < folded(b[i]);
  }
  // One name begins the other but for case, and the shorter comes first: "note" before "Notes".
  if (a.size() != b.size()) return a.size() < b.size();
  // Only case can still differ here: "Tag" comes before "tag", as 'T' is the lower byte. Thus only
  // identical names are equivalent in a sort.
  return a < b;
}

namespace {

// Only `text` is escaped: `href` must come ready to stand in a quoted attribute.
void append_link(std::string& out, std::string_view href, std::string_view text) {
  out += "<a href=\"";
  out += href;
  out += "\">";
  append_html_escaped(out, text);
  out += "</a>";
}

}  // namespace

std::string folder_anchor(std::string_view folder) {
  return "folder-" + percent_encoded(folder);
}

std::string page_header(std::string_view output, const SiteMap& map, bool note) {
  std::string links;
  if (!map.home.empty() && output != map.home)
    append_link(links, relative_link(output, map.home), "Home");
  if (!map.index.empty() && output != map.index) {
    append_link(links, relative_link(output, map.index), "Index");
  }
  if (!map.tags.empty() && output != map.tags)
    append_link(links, relative_link(output, map.tags), "Tags");
  const auto parts = split_at(output, '/');
  if (note && parts.size() > 1) {
    links += "<span class=\"path\">";
    std::string folder;
    // For "a/b/c.html" this takes "a" and then "b", while `folder` grows to "a" and then "a/b", so
    // each link leads to the anchor of its whole path.
    for (const auto part : std::span(parts).first(parts.size() - 1)) {
      if (!folder.empty()) {
        folder += '/';
        links += " / ";
      }
      folder += part;
      // Only the words shown are made valid UTF-8; `folder` keeps the path's own bytes, and the
      // anchor is made of those.
      const std::string name = valid_utf8(part);
      if (map.index.empty()) {
        append_html_escaped(links, name);
      } else {
        append_link(links, relative_link(output, map.index) + '#' + folder_anchor(folder), name);
      }
    }
    links += "</span>";
  }
  // A query from any page goes to the search's page, which a browser reads it from, with or
  // without script.
  if (!map.search.empty() && output != map.search) {
    links += "<form class=\"search\" action=\"" + relative_link(output, map.search) +
             "\" role=\"search\"><input type=\"search\" name=\"q\" placeholder=\"Search\" "
             "aria-label=\"Search the notes\"></form>";
  }
  if (links.empty()) return {};
  return "<nav class=\"site\">" + links + "</nav>\n";
}

std::string page_list(std::string_view output, std::string_view heading,
                      std::vector<PageLink> pages) {
  if (pages.empty()) return {};
  std::sort(pages.begin(), pages.end(), [](const PageLink& a, const PageLink& b) {
    // Pages of the same title go by their paths, as std::sort alone would leave them in no fixed
    // order.
    return name_before(a.title, b.title) || (a.title == b.title && a.output < b.output);
  });
  std::string out = "<section class=\"links\">\n<h2>";
  out += heading;
  out += "</h2>\n<ul>\n";
  for (const PageLink& page : pages) {
    out += "<li>";
    append_link(out, relative_link(output, page.output), page.title);
    out += "</li>\n";
  }
  out += "</ul>\n</section>\n";
  return out;
}

std::string tag_list(std::string_view file, std::vector<TaggedNote> notes) {
  std::sort(notes.begin(), notes.end(), [](const TaggedNote& a, const TaggedNote& b) {
    return name_before(a.page.title, b.page.title) ||
           (a.page.title == b.page.title && a.page.output < b.page.output);
  });
  std::string out = "<ul class=\"tagged\">\n";
  for (const TaggedNote& note : notes) {
    const std::string href = relative_link(file, note.page.output);
    out += "<li>";
    append_link(out, href, note.page.title);
    std::string headings;
    for (const std::string& heading : note.headings) {
      // Empty words stand for the note itself, which its title already lists; with no others, the
      // note gets no inner list.
      if (heading.empty()) continue;
      headings += "<li>";
      append_link(headings, href, heading);
      headings += "</li>\n";
    }
    if (!headings.empty()) out += "\n<ul>\n" + headings + "</ul>";
    out += "</li>\n";
  }
  out += "</ul>";
  return out;
}

std::string tag_index_list(std::string_view file, std::vector<TagCount> tags) {
  std::sort(tags.begin(), tags.end(),
            [](const TagCount& a, const TagCount& b) { return name_before(a.name, b.name); });
  std::string out = "<ul class=\"tags\">\n";
  for (const TagCount& tag : tags) {
    out += "<li>";
    append_link(out, relative_link(file, tag.file), "#" + tag.name);
    const auto counted = [](std::size_t count, const char* one, const char* many) {
      return std::to_string(count) + (count == 1 ? one : many);
    };
    // One note and three headings give "1 note, 3 headings"; a count of zero is left out, and its
    // comma with it.
    std::string held;
    if (tag.held.notes != 0) held = counted(tag.held.notes, " note", " notes");
    if (tag.held.notes != 0 && tag.held.headings != 0) held += ", ";
    if (tag.held.headings != 0) held += counted(tag.held.headings, " heading", " headings");
    out += " <span class=\"items\">" + held + "</span></li>\n";
  }
  out += "</ul>";
  return out;
}

}  // namespace tamsel::cli
