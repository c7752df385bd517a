// The converter's line recognizer and item renderer on one line, written as
// `reference::line_item` writes the line, so that the two can be compared line by line.
#pragma once

#include <string>
#include <string_view>

#include "html/writer.hpp"
#include "onepass/recognizer.hpp"

namespace tamsel {

inline std::string recognized_item(std::string_view line) {
  Heading first;
  if (!scan_line(line, first)) return "rejected";
  HeapBuffer buffer(64);
  Writer out(buffer, line.data() + line.size());
  append_item(out, first.parts);
  return std::to_string(first.level) + ':' + std::string(buffer.data(), out.size());
}

}  // namespace tamsel
