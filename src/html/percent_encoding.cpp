/*
 * Percent-encodes bytes by table lookup, into a Writer or a new string.
 */
#include "percent_encoding.hpp"

namespace tamsel {

Writer append_percent_encoded(Writer out, std::string_view bytes) {
  return append_mapped(out, bytes, percent_encodings);
}

std::string percent_encoded(std::string_view bytes) {
  // A byte becomes three at most: "a b" fills 5 of 9.
  HeapBuffer buffer(3 * bytes.size());
  Writer out(buffer, bytes.data() + bytes.size());
  out = append_percent_encoded(out, bytes);
  return std::string(buffer.data(), out.size());
}

}  // namespace tamsel
