// What a site's pages hold besides their outlines, and the pages a site has of its own: the
// header of every page (the home page, the index, the tags, and the page's folders), the
// notes that link to a page, and the tag pages.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli {

// The pages every page of a site may lead to, as paths below the site's folder; empty where
// the site has none.
struct SiteMap {
  std::string home;    // "index.html", where a note is the site's home page
  std::string index;   // the index of every note
  std::string tags;    // the index of the tags
  std::string search;  // search.html, with the index
};

// Whether `a` comes before `b` as a site lists titles and names: whatever the case of their
// ASCII letters, and then byte by byte.
bool name_before(std::string_view a, std::string_view b);

// The anchor of a folder's list in the index, which a page's header leads to.
std::string folder_anchor(std::string_view folder);

// The header of the page `output`: a line of links to the pages of `map` and, for a note's
// page (`note`), to the folders it lies in, each in the index (their names alone, without
// one); nothing where there is nothing to lead to.
std::string page_header(std::string_view output, const SiteMap& map, bool note = true);

// A page of the site, as another page links to it.
struct PageLink {
  std::string output;
  std::string title;  // in UTF-8
};

// The list of the pages `pages` (in any order) on the page `output`, by title, under the
// heading `heading` ("Links", "Linked from"); nothing where there are none.
std::string page_list(std::string_view output, std::string_view heading,
                      std::vector<PageLink> pages);

// A note's headings that hold one tag, as its tag page lists them.
struct TaggedNote {
  PageLink page;
  std::vector<std::string> headings;  // as words, in UTF-8; the note itself by no words
};

// The outline of the tag page `file`: the headings of `notes` (in any order) that hold the
// tag, grouped by note, each leading to its note's page; a note that holds it by its file
// tags is listed by its title alone.
std::string tag_list(std::string_view file, std::vector<TaggedNote> notes);

// What holds a tag: how many headings, and how many notes by their file tags.
struct TagHolders {
  std::size_t headings = 0;
  std::size_t notes = 0;
};

// A tag, as the index of the tags lists it.
struct TagCount {
  std::string name;
  std::string file;  // its page, below the site's folder
  TagHolders held;
};

// The outline of the index of the tags, `file`: every tag, leading to its page, with the
// numbers of notes and of headings that hold it, in order of name whatever the case.
std::string tag_index_list(std::string_view file, std::vector<TagCount> tags);

}  // namespace tamsel::cli
