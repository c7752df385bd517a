// The index page of a folder of pages: every page as a link titled with the page's title, in
// a nested list that follows the folders.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel::cli {

struct IndexEntry {
  std::string output;  // the page's path below the folder: "sub/notes.html"
  std::string title;   // in UTF-8
};

// The index's list: a folder's pages and folders in path order, the parts of each path
// compared byte by byte; each link relative, each part of it percent-encoded as the
// converter encodes a link's target; titles and folder names escaped, a name that is not
// UTF-8 shown with U+FFFD.
std::string index_list(std::vector<IndexEntry> entries);

}  // namespace tamsel::cli
