// The one-pass outline converter: a whole text, or a text as it arrives, converted into an
// HTML fragment of nested lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "html/buffer.hpp"

namespace tamsel {

// The whole outline as an HTML fragment of nested lists. Never fails but for want of memory.
std::string parse_file(std::string_view text);

// Converts `text` into `out` from its first byte on and returns the number of bytes written,
// those `out` has passed on included. The output is always ASCII.
std::size_t parse_file(std::string_view text, Buffer& out);

// The room `parse_short` writes into.
constexpr std::size_t short_fragment_room = 64;

// Where `text` is a single short heading of plain words, as a caller that converts a heading
// at a time passes, writes into `out` what `parse_file` writes for it and returns its size;
// returns 0 for any other text. Such a fragment needs no buffer and none of the converter's
// setup, which are most of the cost of converting it.
std::size_t parse_short(std::string_view text, char (&out)[short_fragment_room]) noexcept;

// An outline converted as it arrives, a run of whole lines at a time: into `out` go, piece
// by piece, the bytes `parse_file` writes for the text of all the runs together. Nothing is
// kept from one run to the next but the nesting level, so a text of any length converts
// with no more memory than its runs take.
class OutlineStream {
 public:
  // Writes the fragment's opening.
  explicit OutlineStream(Buffer& out);

  // Converts `lines`: whole lines, each ended by its LF, but for the text's last line, which
  // may end without one and is then the last run.
  void add(std::string_view lines);

  // Writes the fragment's closing, and drains `out` of it all; returns how many bytes `out`
  // still holds at its front: none for a buffer that passes its output on, all of it for one
  // that collects.
  std::size_t finish();

 private:
  // Runs `write` with a writer that goes on where the stream left off.
  template <typename Write>
  void resume(const char* input_end, Write&& write);

  Buffer& out_;
  std::size_t held_ = 0;       // bytes at the front of `out_`
  std::size_t passed_on_ = 0;  // bytes `out_` has drained
  std::size_t level_ = 0;      // of the item written last; 0 before the first
};

// A capacity to start the output with: half as much again as the input, more than outlines
// of headings of ordinary length need, so the output rarely has to grow. Space reserved but
// never written costs address space, not memory.
constexpr std::size_t likely_output_size(std::size_t input_size) noexcept {
  return input_size + input_size / 2 + 64;
}

// The builds of the converter: for any processor, for those with the vector byte shuffle of
// SSSE3, and for those with AVX2 as well. Each needs what the one before it needs, and more.
enum class Build { portable, ssse3, avx2 };

// The build `parse_file` runs on this processor: the last that it can run.
Build build_here() noexcept;

// Whether this processor can run `build`.
bool runs_here(Build build) noexcept;

// `parse_file` as `build` converts, which must run here. The tests and the fuzz targets hold
// every build this processor runs to the others, so each is tested wherever it can run.
std::size_t parse_file_as(Build build, std::string_view text, Buffer& out);

}  // namespace tamsel
