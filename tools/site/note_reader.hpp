// What a note says to a site, read from the runs of lines the converter takes, line by line:
// the links and hashtags of each heading that becomes an item (by the grammar's own parse),
// the heading as words for the tag pages, the Org tags of every heading and of #+FILETAGS,
// the links of every other line that may lead into the site, the IDs of its property
// drawers, and whether it says it is not to be published.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.hpp"
#include "base/places.hpp"
#include "facts.hpp"
#include "org_lines.hpp"
#include "tree/parser.hpp"

namespace tamsel::cli {

// The anchor an item gets, as the converter writes it: what its last link or hashtag is.
struct ItemAnchor {
  enum Kind : unsigned char {
    none,
    link,
    hashtag,
    // A hashtag as the grammar reads one within a word or an address ("#sec" of "#sec-1",
    // the fragment of a URL), which is no tag of the site's
    word_hash,
  } kind = none;
  std::string target;  // the link's target or the hashtag's name
};

// Whether the hashtag whose '#' is at `hash` in `text`, its name `length` bytes after it,
// stands on its own: at the start or after a space or an opening parenthesis, and followed
// by the end, a space, or punctuation that ends a word (",;:!?)", or a "." that ends the
// text or is followed by a space). Only such a hashtag is a tag of the site's.
bool hashtag_on_its_own(std::string_view text, std::size_t hash, std::size_t length) noexcept;

class NoteReader {
 public:
  // Reads a run of whole lines, as the converter takes them; with `anchors`, appends the
  // anchor of every item of the run to it, in order.
  void read(std::string_view lines, std::vector<ItemAnchor>* anchors = nullptr);

  std::size_t items() const noexcept { return draft_.items; }
  // What the lines read so far said, packed; they changed when `last` (the facts a record
  // has of the note) says, where they are the lines it had, or else at `modified` (the
  // file's modification, in seconds since the epoch).
  NoteFacts take(std::optional<FactsView> last = std::nullopt, std::int64_t modified = 0) const;
  // The date the lines read so far say (#+DATE), and when they changed, as `take` has them.
  const std::optional<std::int64_t>& date() const noexcept { return draft_.date; }
  std::int64_t changed(std::optional<FactsView> last, std::int64_t modified) const;

 private:
  void heading(std::string_view line, std::vector<ItemAnchor>* anchors);
  void item(const ParseNode& heading, std::string_view line, std::vector<ItemAnchor>* anchors);
  void other_line(std::string_view line);
  void add_body_links(std::string_view line);

  NoteDraft draft_;
  PlaceInList target_places_;    // of `draft_.targets`
  PlaceInList body_places_;      // of `draft_.body`
  PlaceInList id_places_;        // of `draft_.ids`
  PlaceInList file_tag_places_;  // of the tags of #+FILETAGS
  bool before_headings_ = true;  // no heading of Org's read yet
  DrawerReader drawers_;
  Digest content_;  // of the lines read
};

}  // namespace tamsel::cli
