// The storage the converter writes the result `str` into.
#pragma once

#include "boundary.hpp"
#include "lib.hpp"

namespace tamsel::module {

// Where the output goes depends on its size, so that each size costs least:
// - up to a kilobyte, a block on the stack, copied into a string of the exact size;
// - up to 32 MiB, a block on the heap, copied likewise. The C library's allocator hands
//   blocks of that size freed by earlier calls (and earlier results) out again, so the
//   output is written to memory that is already mapped, where a new string would have to
//   be faulted in page by page, which costs far more than the copy;
// - beyond, the string itself: blocks that large are always mapped anew, so nothing can be
//   saved by a copy, and writing in place keeps a single block of the output's size. The
//   string grows and shrinks in place, by moving pages rather than bytes.
//
// The output is always ASCII, so the string is made with 127 as its largest character and
// its bytes are its characters.
class StrBuffer final : public Buffer {
 public:
  // Throws boundary::PythonError, or std::bad_alloc, when memory is short.
  explicit StrBuffer(std::size_t expected);
  ~StrBuffer();

  void grow(std::size_t used, std::size_t wanted) override;

  // A new reference to the string of the first `size` bytes written.
  PyObject* release(std::size_t size);

 private:
  void adopt(PyObject* str) noexcept;

  PyObject* str_ = nullptr;  // the result, once the output is written into it
  char* heap_ = nullptr;     // the heap block, while the output is written there
  char local_[1024];
};

}  // namespace tamsel::module
