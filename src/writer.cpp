/*
 * Makes room for a writer's output as it grows, keeping the bytes already written, on storage
 * resized with realloc.
 */
#include "writer.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tamsel {

void Writer::grow(std::size_t n) {
  const std::size_t used = size();
  // Doubling keeps the number of regrowths logarithmic in the output's size.
  buffer_.grow(used, std::max({used + n, 2 * buffer_.capacity(), std::size_t{64}}));
  // Growing may move the block, so both pointers are rebuilt from it.
  at_ = buffer_.data() + used;
  end_ = buffer_.data() + buffer_.capacity();
}

HeapBuffer::HeapBuffer(std::size_t capacity) {
  grow(0, std::max(capacity, std::size_t{64}));
}

HeapBuffer::~HeapBuffer() {
  std::free(data_);
}

void HeapBuffer::grow(std::size_t, std::size_t wanted) {
  void* grown = std::realloc(data_, wanted);
  // A failed realloc leaves the old block allocated, so data_ must keep it.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = wanted;
}

}  // namespace tamsel
