// Text to be written out later, in order with the text of other inputs: held in memory while
// it is short and in an unnamed temporary file beyond, so that what --check finds in a file of
// any size costs no more memory than a block.
#pragma once

#include <cstdio>
#include <string>

namespace tamsel::cli {

class Spool {
 public:
  Spool() = default;
  Spool(Spool&& other) noexcept;
  Spool& operator=(Spool&& other) noexcept;
  ~Spool();

  // Where more text is appended.
  std::string& text() noexcept { return text_; }
  // Moves the text appended so far to the file, once it is longer than a block.
  void spill();
  bool empty() const noexcept { return text_.empty() && file_ == nullptr; }
  // Writes all the text, in the order it was appended, to standard error.
  void write_to_stderr();

 private:
  std::string text_;
  std::FILE* file_ = nullptr;
};

}  // namespace tamsel::cli
