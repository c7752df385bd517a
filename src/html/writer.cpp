#include "writer.hpp"

#include <algorithm>

namespace tamsel {

Writer Writer::grown(Writer writer, std::size_t n) {
  Buffer& buffer = *writer.buffer_;
  const std::size_t held = writer.held();
  const std::size_t kept = buffer.drain(held);
  writer.passed_on_ += held - kept;
  if (buffer.capacity() - kept < n) {
    // Doubling keeps the number of regrowths logarithmic in the output's size.
    buffer.grow(kept, std::max({kept + n, 2 * buffer.capacity(), std::size_t{64}}));
  }
  writer.begin_ = buffer.data();
  writer.at_ = buffer.data() + kept;
  writer.end_ = buffer.data() + buffer.capacity();
  return writer;
}

Writer Writer::appended_in_parts(Writer writer, std::string_view bytes) {
  for (;;) {
    const auto room = std::min(bytes.size(), static_cast<std::size_t>(writer.end_ - writer.at_));
    writer.put(bytes.substr(0, room));
    bytes.remove_prefix(room);
    if (bytes.empty()) return writer;
    // A buffer that drains makes room for a block; one that collects doubles.
    writer = grown(writer, std::min(bytes.size(), writer.buffer_->capacity()));
  }
}

}  // namespace tamsel
