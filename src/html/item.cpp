// A heading's tree walked once for the pieces of its item, which the renderer writes.
#include "item.hpp"

#include "render.hpp"

namespace tamsel {
namespace {

// What one walk over a heading's tree collects: each piece is what the last node of its
// kinds gave it, in pre-order.
ItemParts collect(const ParseNode& heading) {
  ItemParts c;
  // Only headings hold text nodes, and a heading's text nodes follow one another without a
  // gap, so their concatenation is the stretch of the line from the first to the last.
  const char* text_begin = nullptr;
  const char* text_end = nullptr;
  heading.each_descendant([&](Rule rule, std::string_view matched) {
    switch (rule) {
      case Rule::text:
        if (text_begin == nullptr) text_begin = matched.data();
        text_end = matched.data() + matched.size();
        break;
      case Rule::plain_link:
      case Rule::described_link:
        c.raw = matched;
        break;
      case Rule::link_target:
      case Rule::hashtag_target:
        c.target = matched;
        break;
      case Rule::link_text:
        c.description = matched;
        break;
      case Rule::hashtag:
        c.raw = matched;
        c.description = matched;
        break;
      default:
        break;
    }
  });
  if (text_begin != nullptr) {
    c.text = std::string_view(text_begin, static_cast<std::size_t>(text_end - text_begin));
  }
  return c;
}

}  // namespace

std::string html(const ParseNode& heading) {
  const ItemParts parts = collect(heading);
  HeapBuffer buffer(64);
  // Every piece lies in the heading's text, so nothing past its end need be read.
  Writer out(buffer, parts.text.data() + parts.text.size());
  append_item(out, parts);
  return std::string(buffer.data(), out.size());
}

}  // namespace tamsel
