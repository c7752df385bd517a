// Text made of the tokens that matter to the grammar, for tests that try thousands of cases.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace tamsel {

// Lines put together from the tokens that matter to the grammar, tried in their thousands.
inline std::string random_line(std::mt19937& random) {
  static const std::vector<std::string> tokens = {"*",
                                                  "**",
                                                  "***",
                                                  "****",
                                                  "*****",
                                                  " ",
                                                  "a",
                                                  "Z9",
                                                  ":/",
                                                  ".",
                                                  "&",
                                                  "'",
                                                  "\"",
                                                  "[[",
                                                  "]]",
                                                  "][",
                                                  "[",
                                                  "]",
                                                  "#",
                                                  "#a",
                                                  "#7",
                                                  "http",
                                                  "!",
                                                  "\t",
                                                  "\r",
                                                  "\xc3\xa9",
                                                  "[[a]]",
                                                  "[[b][c]]",
                                                  "[[javascript:x http]]",
                                                  "a b c d e f g h i j k l m n o p q r s t"};
  std::string line = random() % 4 == 0 ? "" : "*";
  const auto count = random() % 12;
  for (unsigned i = 0; i < count; ++i) line += tokens[random() % tokens.size()];
  return line;
}

// A few generated lines, ended by LF or CRLF, the last perhaps by nothing.
inline std::string random_text(std::mt19937& random) {
  std::string text;
  const auto lines = random() % 8;
  for (unsigned j = 0; j < lines; ++j) {
    text += random_line(random);
    text += random() % 5 == 0 ? "\r\n" : "\n";
  }
  if (random() % 2 == 0 && !text.empty()) text.pop_back();
  return text;
}

}  // namespace tamsel
