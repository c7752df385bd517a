// The base protocol of a language server: messages as frames on a byte stream, each a header
// of lines ("Content-Length: N", and a "Content-Type" that is passed over) ended by an empty
// line, then N bytes of JSON. Lines end with CRLF; a lone LF is taken too, as some clients'
// tests send it.
//
// Calling sequence: a `FrameReader` is handed the bytes as they come (`give`), and asked for
// the frames they complete (`next`) until it has none; `end` says the stream ended.
//
// Error handling: a header that cannot be read (no Content-Length, one that is no number or
// larger than `limits::largest_frame`, a line longer than `limits::longest_header_line`), and
// a stream that ends within a frame, leave the stream unreadable: `next` says why, once, and
// gives nothing after. A body that is no JSON is the server's to answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tamsel::cli::lsp {

// Why the stream can be read no further.
struct FrameError {
  std::string reason;
};

class FrameReader {
 public:
  void give(std::string_view bytes) { buffer_.append(bytes); }
  void end() noexcept { ended_ = true; }

  // The next whole frame's body; nothing where more bytes are needed (or the stream ended
  // cleanly between frames); or why the stream can be read no further.
  std::variant<std::monostate, std::string, FrameError> next();

 private:
  bool read_header();

  std::string buffer_;
  std::size_t at_ = 0;                 // where the bytes not yet taken begin
  std::optional<std::size_t> length_;  // of the body whose header was read
  bool ended_ = false;
  bool failed_ = false;
};

// The frame of `body`.
std::string frame_of(std::string_view body);

}  // namespace tamsel::cli::lsp
