// Feeding the streaming converter and the checker as the command line feeds them, but in
// pieces of random sizes: read a few bytes at a time into blocks of a few bytes, so that
// lines straddle reads and outgrow blocks, with the output passed on from a small buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "lib.hpp"

namespace tamsel::pieces {

// A sink that appends what it is passed to the end of `out`.
class StringSink final : public Sink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void write(std::string_view bytes) override { out_.append(bytes); }

 private:
  std::string& out_;
};

// Reads `text` with a `LineReader` as a file is read, but in pieces of 1 to 8 bytes into
// blocks of 1 to 16, drawn from `random`, calling `each(lines)` for each run of lines and
// `passed(piece)` for each piece of a line passed over, as the command line passes over a
// long line that can hold no heading.
template <typename Each, typename Passed>
void read_in_pieces(std::string_view text, std::minstd_rand& random, Each&& each, Passed&& passed,
                    bool (*held)(std::string_view) = may_hold_heading) {
  LineReader reader(1 + random() % 16);
  std::size_t at = 0;
  bool passing = false;
  reader.read_all(
      [&](char* into, std::size_t room) {
        const std::size_t n = std::min({room, text.size() - at, std::size_t{1 + random() % 8}});
        std::copy_n(text.data() + at, n, into);
        at += n;
        return n;
      },
      each,
      [&](std::string_view piece) {
        if (!passing && held(piece)) return false;
        passing = piece.back() != '\n';
        passed(piece);
        return true;
      });
}

// What `OutlineStream` writes for `text` read in pieces.
inline std::string convert_in_pieces(std::string_view text, std::uint32_t seed) {
  std::minstd_rand random(seed);
  std::string out;
  StringSink sink(out);
  HeapBuffer block(1 + random() % 64, &sink);
  OutlineStream stream(block);
  read_in_pieces(
      text, random, [&](std::string_view lines) { stream.add(lines); }, [](std::string_view) {});
  stream.finish();
  return out;
}

// What `Checker` finds in `text` read in pieces.
inline std::string check_in_pieces(std::string_view text, std::uint32_t seed) {
  std::minstd_rand random(seed);
  FindingList found;
  Checker checker;
  std::size_t line = 1;
  read_in_pieces(
      text, random,
      [&](std::string_view lines) {
        checker.add(lines, line, found);
        line += count_lfs(lines);
      },
      [&](std::string_view piece) { line += count_lfs(piece); },
      // The checker holds the lines that may be suppressions too.
      [](std::string_view beginning) {
        return may_hold_heading(beginning) || may_be_suppression(beginning);
      });
  checker.finish(found);
  return found.text("f", checker.silenced());
}

}  // namespace tamsel::pieces
