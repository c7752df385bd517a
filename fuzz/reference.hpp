// The converter as its rules read, node by node: each line cut out, parsed into its tree by
// `parse`, rendered by `html`, placed by the transition table. Slow and plain; the fuzz
// targets and the tests hold the one-pass converter to it byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "check.hpp"
#include "lib.hpp"
#include "outline.hpp"
#include "recognizer.hpp"
#include "render.hpp"
#include "text.hpp"

namespace tamsel::reference {

// The level of a heading node that becomes an item; 0 for any other.
inline std::size_t level_of(Rule rule) {
  const int level = static_cast<int>(rule) - static_cast<int>(Rule::heading1) + 1;
  return level >= 1 && level <= deepest_item ? static_cast<std::size_t>(level) : 0;
}

inline std::string parse_file(std::string_view text) {
  std::string out(list_open);
  std::size_t level = 0;
  for_each_line(text, [&](std::string_view line) {
    const auto result = parse(line);
    const auto* node = std::get_if<ParseNode>(&result);
    if (node == nullptr) return;
    const std::size_t next = level_of(node->rule());
    if (next == 0) return;
    out += transition[level][next - 1];
    out += "<li>";
    out += html(*node);
    level = next;
  });
  out += list_close;
  return out;
}

// What --check finds, line by line through the tree: each line that begins with a star, if
// its tree is no item, or is an item whose stars no space follows.
inline std::string check(std::string_view text, std::string_view name) {
  std::string out;
  std::size_t number = 0;
  for_each_line(text, [&](std::string_view line) {
    ++number;
    if (line.empty() || line.front() != '*') return;
    const auto result = parse(line);
    const auto* node = std::get_if<ParseNode>(&result);
    if (node == nullptr) {
      append_finding(out, name, number, rejected_line(line, std::get<ParseError>(result)));
    } else if (const std::size_t level = level_of(node->rule()); level == 0) {
      append_finding(out, name, number, level_four_line());
    } else if (const auto warning = item_warning(line, static_cast<int>(level))) {
      append_finding(out, name, number, *warning);
    }
  });
  return out;
}

// The line recognizer's verdict on one line, written as the tree path writes it: the level
// and the item's HTML, or "rejected".
inline std::string scanned_item(std::string_view line) {
  Heading first;
  if (!scan_line(line, first)) return "rejected";
  HeapBuffer buffer(64);
  Writer out(buffer, line.data() + line.size());
  append_item(out, first.parts);
  return std::to_string(first.level) + ':' + std::string(buffer.data(), out.size());
}

inline std::string parsed_item(std::string_view line) {
  const auto result = parse(line);
  const auto* node = std::get_if<ParseNode>(&result);
  if (node == nullptr) return "rejected";
  return std::to_string(static_cast<int>(node->rule()) - static_cast<int>(Rule::heading1) + 1) +
         ':' + html(*node);
}

}  // namespace tamsel::reference
