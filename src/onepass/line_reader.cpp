#include "line_reader.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tamsel {

LineReader::~LineReader() {
  std::free(data_);
}

void LineReader::make_room(std::size_t held) {
  // Doubling while a line outgrows the buffer keeps a long line's copies few. A large block
  // is grown by the allocator's realloc, which moves pages rather than bytes, and what is
  // reserved but never read into is never touched: the memory used stays that of the line.
  const std::size_t wanted = std::max(2 * capacity_, held + block_);
  void* grown = std::realloc(data_, wanted);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = wanted;
}

}  // namespace tamsel
