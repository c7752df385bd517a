// What the headings of a note say to a site: the links and hashtags of each heading that
// becomes an item, the heading as plain text for the tag pages, and how many headings make
// no item. Read from the same runs of lines the converter takes, by the grammar's own parse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli {

// A heading that holds hashtags, as a tag page lists it.
struct TaggedHeading {
  std::string text;               // the heading as words: links shown by their descriptions
  std::vector<std::string> tags;  // its hashtags' names, each once, in the order they come
  friend bool operator==(const TaggedHeading&, const TaggedHeading&) = default;
};

// What a note says to the rest of its site.
struct NoteFacts {
  std::size_t items = 0;             // headings that become items
  std::size_t dropped = 0;           // lines that begin with a star and make no item
  std::vector<std::string> targets;  // every link target of its items, each once, in order
  std::vector<TaggedHeading> tagged;
  friend bool operator==(const NoteFacts&, const NoteFacts&) = default;
};

// The anchor an item gets, as the converter writes it: what its last link or hashtag is.
struct ItemAnchor {
  enum Kind : unsigned char { none, link, hashtag } kind = none;
  std::string target;  // the link's target or the hashtag's name
};

class HeadingReader {
 public:
  // Reads a run of whole lines, as the converter takes them; with `anchors`, appends the
  // anchor of every item of the run to it, in order.
  void read(std::string_view lines, std::vector<ItemAnchor>* anchors = nullptr);

  const NoteFacts& facts() const noexcept { return facts_; }
  NoteFacts take() noexcept { return std::move(facts_); }

 private:
  NoteFacts facts_;
};

}  // namespace tamsel::cli
