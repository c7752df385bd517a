#include "page.hpp"

#include "escape.hpp"

namespace tamsel::cli {

std::string page(std::string_view fragment, std::string_view title) {
  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  append_html_escaped(out, title);
  out += "</title>\n</head>\n<body>\n";
  out += fragment;
  out += "\n</body>\n</html>\n";
  return out;
}

}  // namespace tamsel::cli
