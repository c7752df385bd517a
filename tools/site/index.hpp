// The index page of a site: every note, by title within its folder, with its number of items,
// and a box that narrows the list to the notes whose titles or paths hold what is typed in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "html/buffer.hpp"

namespace tamsel::cli {

struct IndexEntry {
  std::string_view output;  // the page's path below the folder: "sub/notes.html"
  std::string_view title;   // in UTF-8
  std::size_t items = 0;    // of its outline
};

// The index's body, the index being `file` below the folder: a folder's notes by title
// (whatever the case of their letters, then byte by byte), then its folders in the order of
// their names, byte by byte, each folder's list with the anchor `folder_anchor` gives; each
// link relative, each part of it percent-encoded as the converter encodes a link's target;
// titles and folder names escaped, a name that is not UTF-8 shown with U+FFFD. The filter
// box is shown by its script, so that without script the whole list shows and nothing else.
// Written to `to` about `block` bytes at a time: the index of a large tree is never held whole.
void write_index_list(Sink& to, std::string_view file, std::vector<IndexEntry> entries,
                      std::size_t block = std::size_t{1} << 16);

}  // namespace tamsel::cli
