// The index page of a site: every note, by title within its folder, with its number of items
// and its date (the day), a box that narrows the list to the notes whose titles or paths hold
// what is typed in it, and a button that lists them newest first.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "html/buffer.hpp"
#include "record.hpp"

namespace tamsel::cli {

// The index's body, the index being `file` below the folder: a folder's notes by title
// (whatever the case of their letters, then byte by byte), then its folders in the order of
// their names, byte by byte, each folder's list with the anchor `folder_anchor` gives; each
// link relative, each part of it percent-encoded as the converter encodes a link's target;
// titles and folder names escaped, a name that is not UTF-8 shown with U+FFFD. The filter
// box is shown by its script, so that without script the whole list shows and nothing else.
// Written to `to` about `block` bytes at a time: the index of a large tree is never held whole.
// The notes are the record's `entries` of them that `listed` says (their outputs, titles and
// numbers of items), read where they lie: a tree's list is held while the index is written.
void write_index_list(Sink& to, std::string_view file, const RecordBook& entries,
                      const std::function<bool(RecordedEntry)>& listed,
                      std::size_t block = std::size_t{1} << 16);

}  // namespace tamsel::cli
