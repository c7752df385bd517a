#include "buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tamsel {

HeapBuffer::HeapBuffer(std::size_t capacity, Sink* sink) : sink_(sink) {
  // Never empty: realloc to no size at all need not return a block.
  grow(0, std::max(capacity, std::size_t{1}));
}

HeapBuffer::~HeapBuffer() {
  std::free(data_);
}

void HeapBuffer::grow(std::size_t, std::size_t wanted) {
  void* grown = std::realloc(data_, wanted);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = wanted;
}

std::size_t HeapBuffer::drain(std::size_t used) {
  if (sink_ == nullptr) return used;
  sink_->write({data_, used});
  return 0;
}

}  // namespace tamsel
