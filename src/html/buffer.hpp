// Where the converter's output goes: a block of storage it fills from the front, which grows
// or passes its bytes on to a sink when full.
#pragma once

#include <cstddef>
#include <string_view>

namespace tamsel {

// Storage for the converter's output: one block, filled from the front, that the converter
// asks to make room when it is full. A caller with storage of its own implements `grow` and
// has the output written straight into it: the extension module, for one, writes a large
// output into the Python string it returns. A caller that passes the output on, to a file
// or a pipe, implements `drain` as well, and the output never needs more than the block.
class Buffer {
 public:
  char* data() const noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Makes room for at least `wanted` bytes, keeping the first `used`; sets `data()` and
  // `capacity()`. Throws if it cannot (std::bad_alloc when memory is short).
  virtual void grow(std::size_t used, std::size_t wanted) = 0;

  // Called when the block is full, before `grow`: may pass on the first `used` bytes and
  // returns how many of them stay at the front of the block. A buffer that collects the
  // output keeps them all.
  virtual std::size_t drain(std::size_t used) { return used; }

 protected:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() = default;

  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// Where a buffer that passes its output on sends it, in order: a file, a pipe, a string.
class Sink {
 public:
  virtual void write(std::string_view bytes) = 0;

 protected:
  Sink() = default;
  Sink(const Sink&) = default;
  Sink& operator=(const Sink&) = default;
  ~Sink() = default;
};

// A buffer on the C++ heap. Large blocks are grown by the allocator's realloc, which moves
// pages rather than bytes, so growing never needs the old and the new block at once. It
// collects the output, or, given a sink, passes it on to the sink whenever the block is full
// (and `OutlineStream::finish` at the end), so that an output of any size goes through a
// block of `capacity`.
class HeapBuffer final : public Buffer {
 public:
  explicit HeapBuffer(std::size_t capacity, Sink* sink = nullptr);
  ~HeapBuffer();
  void grow(std::size_t used, std::size_t wanted) override;
  std::size_t drain(std::size_t used) override;

 private:
  Sink* sink_;
};

}  // namespace tamsel
