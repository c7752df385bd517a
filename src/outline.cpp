// The outline converter: cuts the text into lines, parses each one, and writes the nested
// list markup around the rendered headings.
#include <array>

#include "lib.hpp"
#include "line_parser.hpp"
#include "lines.hpp"
#include "render.hpp"

namespace tamsel {
namespace {

// What goes before "<li>", by the level before the line (rows) and the new heading's
// level (columns, 1 to 3).
constexpr std::array<std::array<std::string_view, 3>, 4> transition = {{
    {"", "<ul>", "<ul>"},
    {"</li>\n", "<ul>", "<ul>"},
    {"</li>\n</ul>", "</li>", "<ul>"},
    {"</li>\n</ul>", "</ul>", "</li>"},
}};

// The list level of a heading node, or 0 for a node that makes no item.
int level_of(Rule rule) {
  switch (rule) {
    case Rule::heading1:
      return 1;
    case Rule::heading2:
      return 2;
    case Rule::heading3:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

std::string parse_file(std::string_view text) {
  std::string out;
  // Room for half as much again as the input: more than outlines of headings of ordinary
  // length need, so the output is rarely copied as it grows; pages reserved but never
  // written cost no memory.
  out.reserve(text.size() + text.size() / 2 + 64);
  out += "<ul>";
  int level = 0;
  LineParser parser;
  for_each_line(text, [&](std::string_view line) {
    // Every heading begins with a star; no other line can parse, so none is handed over.
    if (line.empty() || line.front() != '*') return;
    const auto result = parser.parse(line);
    const auto* node = std::get_if<ParseNode>(&result);
    if (node == nullptr) return;
    const int next = level_of(node->rule());
    if (next == 0) return;
    out += transition[static_cast<std::size_t>(level)][static_cast<std::size_t>(next - 1)];
    out += "<li>";
    append_html(out, *node);
    level = next;
  });
  out += "\n</li></ul>";
  return out;
}

}  // namespace tamsel
