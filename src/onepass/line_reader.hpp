// Reading a text a block at a time and handing it on in runs of whole lines, as
// `OutlineStream` and `Checker` take them: each run ends just after an LF, or at the end of
// the text. What is held at once is a block and the longest line that may hold a heading,
// however long the text: a longer line that cannot hold one is passed over as it is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tamsel {

// Whether a line that begins with `beginning` (not empty) can hold a heading. Only a line
// that begins with a star can, for the converter and for --check alike: any other makes
// neither an item nor a finding.
constexpr bool may_hold_heading(std::string_view beginning) noexcept {
  return beginning.front() == '*';
}

// The length of the longest front part of `bytes` that ends before the first byte of a
// UTF-8 character: checked on its own, such a part finds the first invalid byte where the
// whole text would. At most the last four bytes are left out; none, if all four are
// continuation bytes, which no valid character could take.
constexpr std::size_t before_last_character(std::string_view bytes) noexcept {
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    if ((static_cast<unsigned char>(bytes[bytes.size() - back]) & 0xC0) != 0x80) {
      return bytes.size() - back;
    }
  }
  return bytes.size() < 4 ? 0 : bytes.size();
}

class LineReader {
 public:
  // Reads `block` bytes at a time.
  explicit LineReader(std::size_t block) noexcept : block_(block) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads a whole text with `read(into, room)`, which puts up to `room` bytes at `into` and
  // returns how many it put there (0 at the end of the text), and calls `each(lines)` for
  // each run of whole lines, in order. Only a line that a block does not finish is carried
  // over to the next, moved to the front, so that reading goes on behind it.
  //
  // A line that outgrows a block is offered to `pass_over(piece)`, its first piece being
  // the line so far. If it returns true, the line is not held: the rest of it goes to
  // `pass_over` too, piece by piece as it is read (what it returns then is not asked), the
  // last piece ending with the line. Every piece but the last ends before the first byte of
  // a character, so that each can be checked for UTF-8 on its own. If it returns false, the
  // line is held and handed on whole, as any other.
  template <typename Read, typename Each, typename PassOver>
  void read_all(Read&& read, Each&& each, PassOver&& pass_over) {
    std::size_t held = 0;  // the bytes of an unfinished line, at the front
    bool passing = false;  // those bytes go on a line being passed over
    for (;;) {
      if (capacity_ - held < block_) make_room(held);
      const std::size_t n = read(data_ + held, block_);
      if (n == 0) break;
      const char* const fresh = data_ + held;
      held += n;
      std::size_t done = 0;  // the bytes at the front handed on
      if (passing) {
        if (const auto* lf = static_cast<const char*>(std::memchr(fresh, '\n', n))) {
          done = static_cast<std::size_t>(lf + 1 - data_);
          passing = false;
        } else {
          done = before_last_character({data_, held});
        }
        if (done != 0) pass_over(std::string_view(data_, done));
      }
      if (!passing) {
        const char* const from = std::max(fresh, static_cast<const char*>(data_ + done));
        const auto* lf = static_cast<const char*>(
            ::memrchr(from, '\n', static_cast<std::size_t>(data_ + held - from)));
        if (lf != nullptr) {
          const auto whole = static_cast<std::size_t>(lf + 1 - data_);
          each(std::string_view(data_ + done, whole - done));
          done = whole;
        }
        if (held - done >= block_) {
          const std::string_view line(data_ + done, held - done);
          const std::size_t piece = before_last_character(line);
          if (piece != 0 && pass_over(line.substr(0, piece))) {
            passing = true;
            done += piece;
          }
        }
      }
      held -= done;
      std::memmove(data_, data_ + done, held);
    }
    if (held == 0) return;
    if (passing) {
      pass_over(std::string_view(data_, held));
    } else {
      each(std::string_view(data_, held));
    }
  }

  // Reads a whole text as above, every line handed on whole.
  template <typename Read, typename Each>
  void read_all(Read&& read, Each&& each) {
    read_all(read, each, [](std::string_view) { return false; });
  }

 private:
  // Grows the buffer so that a block fits behind the `held` bytes at its front.
  void make_room(std::size_t held);

  std::size_t block_;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace tamsel
