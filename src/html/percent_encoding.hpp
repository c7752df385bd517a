// Writing a link target into an href attribute as a relative reference.
#pragma once

#include <string>
#include <string_view>

#include "writer.hpp"

namespace tamsel {

// Keeps the unreserved characters of RFC 3986 and writes every other byte as "%XX" with
// upper-case hex digits; a space becomes "%20", never "+".
Writer append_percent_encoded(Writer out, std::string_view bytes);

// The same into a string of its own: a relative reference to a file named `bytes`, say.
std::string percent_encoded(std::string_view bytes);

}  // namespace tamsel
