// The item renderer: one heading's text, with the markup of its last link or hashtag replaced
// by an anchor wherever that markup occurs. The converter takes the pieces from its line
// recognizer, `html` from a heading's tree; both write them out here.
#pragma once

#include <string_view>

#include "writer.hpp"

namespace tamsel {

// What the rendering of one heading needs, as views into its line.
struct ItemParts {
  std::string_view text;         // the heading's content after its stars, markup included
  std::string_view raw;          // the markup of its last link or hashtag
  std::string_view target;       // the address of that link or hashtag
  std::string_view description;  // the description of the last described link or hashtag
  // Whether that link or hashtag is the text's only one, which a reader that counts them
  // may say: the text before it is then words, which hold no occurrence of its markup.
  bool only_markup = false;
};

// Writes the heading's text with the markup of its last link or hashtag as an anchor.
Writer append_anchored(Writer out, const ItemParts& parts);

inline void append_item(Writer& out, const ItemParts& parts) {
  // A heading with no link or hashtag is its text; so is one whose markup is empty, which
  // only a node that is no heading can give, and which would match everywhere.
  if (parts.target.empty() || parts.raw.empty()) {
    out.append_input(parts.text);
  } else {
    out = append_anchored(out, parts);
  }
}

}  // namespace tamsel
