// Parsing the lines of one text one after another without allocating per line.
#pragma once

#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "lib.hpp"

namespace tamsel {

// Does what `parse(line)` does, keeping the tree's buffers from one line to the next.
class LineParser {
 public:
  std::variant<ParseNode, ParseError> parse(std::string_view line);

 private:
  std::shared_ptr<Tree> tree_;
};

}  // namespace tamsel
