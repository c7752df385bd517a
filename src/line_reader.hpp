// Reading a text a block at a time and handing it on in runs of whole lines, as
// `OutlineStream` and `Checker` take them: each run ends just after an LF, or at the end of
// the text. What is held at once is a block and the longest line, however long the text.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tamsel {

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
  template <typename Read, typename Each>
  void read_all(Read&& read, Each&& each) {
    std::size_t held = 0;  // the bytes of an unfinished line, at the front
    for (;;) {
      if (capacity_ - held < block_) make_room(held);
      const std::size_t n = read(data_ + held, block_);
      if (n == 0) break;
      const char* const fresh = data_ + held;
      held += n;
      const auto* lf = static_cast<const char*>(::memrchr(fresh, '\n', n));
      if (lf == nullptr) continue;
      const auto whole = static_cast<std::size_t>(lf + 1 - data_);
      each(std::string_view(data_, whole));
      held -= whole;
      std::memmove(data_, data_ + whole, held);
    }
    if (held != 0) each(std::string_view(data_, held));
  }

 private:
  // Grows the buffer so that a block fits behind the `held` bytes at its front.
  void make_room(std::size_t held);

  std::size_t block_;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace tamsel
