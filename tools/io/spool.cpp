/*
 * Gathers text in memory, moves it to an unnamed temporary file in large pieces, and plays it back
 * in the order it came. `spill` empties a full buffer into the file, so `each_part` gives the file
 * first and then the buffer, which holds the newest text.
 */
#include "spool.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "files.hpp"

namespace tamsel::cli {
namespace {

constexpr std::size_t block = std::size_t{1} << 20;

[[noreturn]] void fail(int error) {
  throw FileError("a temporary file: cannot write: " + std::string(std::strerror(error)));
}

}  // namespace

Spool::Spool(Spool&& other) noexcept
    : text_(std::move(other.text_)), file_(std::exchange(other.file_, nullptr)) {}

Spool& Spool::operator=(Spool&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    text_ = std::move(other.text_);
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

Spool::~Spool() {
  if (file_ != nullptr) std::fclose(file_);
}

// At 1,048,575 bytes the text stays in memory; at one byte more the whole buffer is written out.
void Spool::spill() {
  if (text_.size() < block) return;
  if (file_ == nullptr && (file_ = std::tmpfile()) == nullptr) fail(errno);
  if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) fail(errno);
  text_.clear();
}

void Spool::each_part(const std::function<void(std::string_view)>& each) {
  if (file_ != nullptr) {
    // C requires a reposition between writing a stream and reading it.
    std::rewind(file_);
    std::string part(block, '\0');
    for (std::size_t n; (n = std::fread(part.data(), 1, part.size(), file_)) != 0;) {
      each({part.data(), n});
    }
    if (std::ferror(file_)) {
      throw FileError("a temporary file: cannot read: " + std::string(std::strerror(errno)));
    }
  }
  if (!text_.empty()) each(text_);
}

}  // namespace tamsel::cli
