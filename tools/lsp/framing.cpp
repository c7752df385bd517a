/*
 * Cuts a stream of bytes into message bodies, and puts the header before a body to be sent. `next`
 * works on what has gathered in `buffer_`: `read_header` moves `at_` past a header and leaves
 * `length_` set, which then stands over as many calls as the body takes to come. A header that
 * cannot be read is thrown as a `FrameError`, which `next` catches and returns as a value, setting
 * `failed_` so that later calls give nothing.
 */
#include "framing.hpp"

#include <charconv>

#include "base/limits.hpp"
#include "text.hpp"

namespace tamsel::cli::lsp {

// Reads the header at `at_` once it is whole: its length in `length_`, `at_` moved past it.
// Returns false where more bytes are needed; throws the reason it cannot be read.
bool FrameReader::read_header() {
  std::optional<std::size_t> length;
  // A local position: `at_` moves only once the empty line is found, so a header that came in part
  // is read again from its start.
  std::size_t at = at_;
  while (true) {
    const std::size_t end = buffer_.find('\n', at);
    if (end == std::string::npos) {
      // Without this, a line that never ends would grow the buffer without bound.
      if (buffer_.size() - at > limits::longest_header_line) {
        throw FrameError{"a header line of more than " +
                         std::to_string(limits::longest_header_line) + " bytes"};
      }
      return false;
    }
    std::string_view line(buffer_.data() + at, end - at);
    if (line.size() > limits::longest_header_line) {
      throw FrameError{"a header line of more than " + std::to_string(limits::longest_header_line) +
                       " bytes"};
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    at = end + 1;
    if (line.empty()) {
      if (!length) throw FrameError{"a frame's header without a Content-Length"};
      at_ = at;
      length_ = length;
      return true;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      throw FrameError{"a header line that is no \"Name: value\""};
    }
    if (!iequals_ascii(trimmed(line.substr(0, colon)), "content-length")) continue;
    const std::string_view value = trimmed(line.substr(colon + 1));
    std::size_t number = 0;
    const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // "12x" gives 12 but stops at the "x", so it is refused, as is a number too large for the
    // type.
    if (value.empty() || error != std::errc() || stop != value.data() + value.size()) {
      throw FrameError{"a Content-Length that is no number of bytes"};
    }
    if (number > limits::largest_frame) {
      throw FrameError{"a frame of more than " + std::to_string(limits::largest_frame >> 20) +
                       " MB"};
    }
    length = number;
  }
}

std::variant<std::monostate, std::string, FrameError> FrameReader::next() {
  if (failed_) return std::monostate{};
  try {
    if (!length_ && !read_header()) {
      if (ended_ && at_ != buffer_.size()) throw FrameError{"the stream ended within a header"};
      return std::monostate{};
    }
  } catch (FrameError& error) {
    failed_ = true;
    return std::move(error);
  }
  // Subtracting from the bytes held cannot wrap, since `at_` never passes the end of the buffer.
  if (buffer_.size() - at_ < *length_) {
    if (!ended_) return std::monostate{};
    failed_ = true;
    return FrameError{"the stream ended within a frame"};
  }
  std::string body = buffer_.substr(at_, *length_);
  at_ += *length_;
  length_.reset();
  // The bytes taken go once they are most of what is held: each is moved once at most.
  if (at_ > buffer_.size() / 2) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  return body;
}

std::string frame_of(std::string_view body) {
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame.append(body);
  return frame;
}

}  // namespace tamsel::cli::lsp
