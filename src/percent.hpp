// Writing a link target into a single-quoted href attribute.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// Keeps the unreserved characters of RFC 3986 and writes every other byte as "%XX" with
// upper-case hex digits; a space becomes "%20", never "+".
void append_percent_encoded(std::string& out, std::string_view bytes);

// Escapes the characters that could end or confuse a single-quoted attribute value.
void append_attribute_escaped(std::string& out, std::string_view text);

}  // namespace tamsel
