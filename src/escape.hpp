// Writing text into HTML: a link target into an href attribute, any text into an element
// or a quoted attribute.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// Keeps the unreserved characters of RFC 3986 and writes every other byte as "%XX" with
// upper-case hex digits; a space becomes "%20", never "+".
void append_percent_encoded(std::string& out, std::string_view bytes);

// Escapes "&", "<", ">" and both quotes, so the text is safe in element content and in a
// single- or double-quoted attribute value.
void append_html_escaped(std::string& out, std::string_view text);

}  // namespace tamsel
