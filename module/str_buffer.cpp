#include "str_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace tamsel::module {
namespace {

// glibc's allocator maps every block of this size or more on its own and unmaps it when it
// is freed: its threshold for that rises with the blocks freed, but never above this.
constexpr std::size_t always_mapped = std::size_t{32} << 20;

PyObject* new_ascii_str(std::size_t size) {
  PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
  if (str == nullptr) throw boundary::PythonError();
  return str;
}

}  // namespace

StrBuffer::StrBuffer(std::size_t expected) {
  data_ = local_;
  capacity_ = sizeof local_;
  if (expected <= capacity_) return;
  // A heap block starts with room to spare: outlines of short headings grow to twice the
  // input, and growing a block the allocator cannot extend copies it. What is never written
  // is never touched.
  grow(0, expected < always_mapped ? std::min(2 * expected, always_mapped - 1) : expected);
}

StrBuffer::~StrBuffer() {
  std::free(heap_);
  Py_XDECREF(str_);
}

void StrBuffer::adopt(PyObject* str) noexcept {
  str_ = str;
  data_ = reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(str));
  capacity_ = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
}

void StrBuffer::grow(std::size_t used, std::size_t wanted) {
  if (str_ != nullptr) {
    // A string that no one else has seen yet (one reference, never hashed) may be
    // resized; on failure it is left as it was.
    if (PyUnicode_Resize(&str_, static_cast<Py_ssize_t>(wanted)) < 0) {
      throw boundary::PythonError();
    }
    adopt(str_);
  } else if (wanted >= always_mapped) {
    PyObject* str = new_ascii_str(wanted);
    std::memcpy(PyUnicode_1BYTE_DATA(str), data_, used);
    std::free(std::exchange(heap_, nullptr));
    adopt(str);
  } else {
    // realloc copies what is used of a block it moves; the stack block is copied here.
    void* block = std::realloc(heap_, wanted);
    if (block == nullptr) throw std::bad_alloc();
    if (heap_ == nullptr) std::memcpy(block, local_, used);
    heap_ = static_cast<char*>(block);
    data_ = heap_;
    capacity_ = wanted;
  }
}

PyObject* StrBuffer::release(std::size_t size) {
  if (str_ == nullptr) {
    PyObject* str = new_ascii_str(size);
    std::memcpy(PyUnicode_1BYTE_DATA(str), data_, size);
    return str;
  }
  if (PyUnicode_Resize(&str_, static_cast<Py_ssize_t>(size)) < 0) throw boundary::PythonError();
  return std::exchange(str_, nullptr);
}

}  // namespace tamsel::module
