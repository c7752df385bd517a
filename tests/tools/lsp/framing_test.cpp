/*
 * Feeds a FrameReader streams of framed messages, whole and in pieces, and compares the bodies and
 * errors it hands back. Bytes go in through give(), end() marks the stream's end, and drained()
 * calls next() until it yields neither a body nor an error. One test sends well-formed frames at
 * every piece size; the other follows a good frame with one fault per case.
 */
#include "lsp/framing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace tamsel::cli::lsp {
namespace {

// The bodies `reader` gives, and the error that ended them, if any.
std::pair<std::vector<std::string>, std::string> drained(FrameReader& reader) {
  std::vector<std::string> bodies;
  while (true) {
    auto frame = reader.next();
    if (auto* body = std::get_if<std::string>(&frame)) {
      bodies.push_back(*body);
    } else if (auto* error = std::get_if<FrameError>(&frame)) {
      return {bodies, error->reason};
    } else {
      return {bodies, ""};
    }
  }
}

TEST(FrameReader, TakesFramesHoweverTheBytesAreCut) {
  // The second frame is written by hand to vary its header: a lower-case name, spaces around the
  // number, bare line feeds and a second field.
  const std::string stream = frame_of("{\"a\":1}") + "content-length:  2 \nContent-Type: x\n\n[]" +
                             frame_of("") + frame_of("{\"é\":2}");
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    FrameReader reader;
    std::vector<std::string> bodies;
    // Draining after each piece means that a header or body cut anywhere must be held over until
    // the next give().
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      reader.give(std::string_view(stream).substr(at, piece));
      auto [got, error] = drained(reader);
      ASSERT_EQ(error, "") << piece;
      bodies.insert(bodies.end(), got.begin(), got.end());
    }
    reader.end();
    EXPECT_EQ(drained(reader), std::make_pair(std::vector<std::string>{}, std::string()));
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "[]", "", "{\"é\":2}"})) << piece;
  }
}

TEST(FrameReader, SaysOnceWhyTheStreamCannotBeReadFurther) {
  const struct {
    std::string bytes;
    bool ended;
    std::string reason;
  } cases[] = {
      {"Content-Type: x\r\n\r\n{}", false, "a frame's header without a Content-Length"},
      {"Content-Length: 1e3\r\n\r\n", false, "a Content-Length that is no number of bytes"},
      {"Content-Length: -1\r\n\r\n", false, "a Content-Length that is no number of bytes"},
      {"Content-Length: 67108865\r\n\r\n", false, "a frame of more than 64 MB"},
      {"Content-Length 5\r\n\r\n", false, "a header line that is no \"Name: value\""},
      {std::string(5000, 'x'), false, "a header line of more than 4096 bytes"},
      {"Content-Length: 5\r\n\r\n{}", true, "the stream ended within a frame"},
      {"Content-Length: 5\r\n", true, "the stream ended within a header"},
  };
  for (const auto& each : cases) {
    FrameReader reader;
    // The good frame comes first, so its body must still be delivered before the error.
    reader.give(frame_of("{}") + each.bytes);
    if (each.ended) reader.end();
    EXPECT_EQ(drained(reader), std::make_pair(std::vector<std::string>{"{}"}, each.reason))
        << each.bytes;
    // After an error even a whole frame yields nothing, and the reason is not repeated.
    reader.give(frame_of("{}"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(reader.next()));
  }
}

}  // namespace
}  // namespace tamsel::cli::lsp
