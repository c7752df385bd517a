// Bytes to be written out later, in order with those of other inputs: held in memory while
// they are few and in an unnamed temporary file beyond, so that what --check finds in a file
// of any size costs no more memory than a block.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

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
  // Gives `each` all the text, in the order it was appended, in parts of at most a block.
  void each_part(const std::function<void(std::string_view)>& each);

 private:
  std::string text_;
  std::FILE* file_ = nullptr;
};

}  // namespace tamsel::cli
