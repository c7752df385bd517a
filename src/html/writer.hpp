// Appending to a `Buffer` through a cursor: one capacity check for a group of pieces whose
// total size is known, then plain copies.
//
// Functions that are not inlined take a writer and return it by value. Bytes are written
// through char pointers, which may point at anything whose address has been handed out; a
// writer handed out by reference would have its cursor read back from memory after every
// byte written, where a writer kept to one function keeps it in a register.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "buffer.hpp"

namespace tamsel {

// What each byte value becomes in an encoding that writes bytes one for one: its bytes,
// padded to `Width`, and how many of them count.
template <std::size_t Width>
struct Mapped {
  char bytes[Width];
  std::uint8_t size;
};

template <std::size_t Width>
using ByteMap = std::array<Mapped<Width>, 256>;

class Writer {
 public:
  // Pieces of the input are copied from, and the input may be read up to `input_end`. The
  // writer goes on after the first `held` bytes of the buffer, `passed_on` bytes having
  // been drained from it before them.
  Writer(Buffer& buffer, const char* input_end, std::size_t held = 0,
         std::size_t passed_on = 0) noexcept
      : buffer_(&buffer),
        passed_on_(passed_on),
        begin_(buffer.data()),
        at_(buffer.data() + held),
        end_(buffer.data() + buffer.capacity()),
        input_end_(input_end) {}

  // The bytes written, those drained from the buffer included.
  std::size_t size() const noexcept { return passed_on_ + held(); }
  // The bytes written that the buffer holds, and those it has drained.
  std::size_t held() const noexcept { return static_cast<std::size_t>(at_ - begin_); }
  std::size_t passed_on() const noexcept { return passed_on_; }

  // Makes room for `n` more bytes, which `put` may then write unchecked.
  void reserve(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) *this = grown(*this, n);
  }

  void put(std::string_view bytes) noexcept {
    if (bytes.empty()) return;  // an empty view may have no data, which memcpy must not get
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }

  // Appends `bytes`; a piece that does not fit goes in parts, each written as the buffer
  // drains, so that a buffer that passes its output on never has to hold it whole.
  void append(std::string_view bytes) {
    if (static_cast<std::size_t>(end_ - at_) < bytes.size()) {
      *this = appended_in_parts(*this, bytes);
      return;
    }
    put(bytes);
  }

  // Writes the first `n` of the `Size` bytes at `block`, copying all of them: a copy of a
  // fixed size is a few moves, where one of any size is a call, and it takes no branch on
  // `n`. Needs room for `Size` bytes.
  template <std::size_t Size = 16>
  void put_padded(const char* block, std::size_t n) noexcept {
    std::memcpy(at_, block, Size);
    at_ += n;
  }

  // Appends a piece of the input. Pieces of a heading are mostly short, and are copied as a
  // block of 64 bytes where the input goes on far enough to be read so: a few moves, and no
  // branch on a length that varies from one heading to the next.
  void append_input(std::string_view piece) {
    if (piece.size() <= 64 && input_end_ - piece.data() >= 64) {
      reserve(64);
      put_padded<64>(piece.data(), piece.size());
    } else {
      append(piece);
    }
  }

  // `append_input` where room for the piece and a block of 64 bytes more has been made and
  // the input goes on for a block after the piece.
  void put_input(std::string_view piece) noexcept {
    if (piece.size() <= 64) {
      put_padded<64>(piece.data(), piece.size());
    } else {
      put(piece);
    }
  }

  // Whether `piece`, a piece of the input of at most `Size` bytes, has `Size` more bytes
  // readable after it: then so has each of its bytes and each piece within it, which
  // `put_padded<Size>` and `put_marked` need.
  template <std::size_t Size>
  bool readable_after(std::string_view piece) const noexcept {
    return piece.size() <= Size &&
           input_end_ - (piece.data() + piece.size()) >= static_cast<std::ptrdiff_t>(Size);
  }

  // The room `put_marked` needs: every byte written as its widest, and the padding of the
  // last block.
  template <std::size_t Width>
  static constexpr std::size_t marked_room = Width * 64 + 64;

  // Writes `piece`, of which `readable_after<64>` holds, with each byte whose bit is set in
  // `marked` (bit i for byte i) written as `map` has it and the runs between copied as they
  // are, each as a block of 64 bytes. Needs room for `marked_room<Width>` bytes.
  template <std::size_t Width>
  void put_marked(std::string_view piece, std::uint64_t marked,
                  const ByteMap<Width>& map) noexcept {
    const char* from = piece.data();
    for (; marked != 0; marked &= marked - 1) {
      const char* const at = piece.data() + std::countr_zero(marked);
      put_padded<64>(from, static_cast<std::size_t>(at - from));
      const Mapped<Width>& m = map[static_cast<unsigned char>(*at)];
      put_padded<Width>(m.bytes, m.size);
      from = at + 1;
    }
    put_padded<64>(from, static_cast<std::size_t>(piece.data() + piece.size() - from));
  }

  // Appends again the `n` bytes written from offset `from` on, if the buffer still holds
  // them and has room for them as it is; returns whether it did. Making room could drain
  // them, so the caller writes them anew instead.
  bool append_again(std::size_t from, std::size_t n) noexcept {
    if (from < passed_on_ || static_cast<std::size_t>(end_ - at_) < n) return false;
    std::memcpy(at_, begin_ + (from - passed_on_), n);
    at_ += n;
    return true;
  }

 private:
  // `writer` with room for `n` more bytes in its buffer, which may have drained first.
  static Writer grown(Writer writer, std::size_t n);
  // `writer` with `bytes` appended, in parts as large as its buffer.
  static Writer appended_in_parts(Writer writer, std::string_view bytes);

  Buffer* buffer_;
  std::size_t passed_on_;
  char* begin_;
  char* at_;
  char* end_;
  const char* input_end_;
};

// Appends `bytes` with each byte written as `map` has it. Each entry is copied whole and the
// cursor moved on by its size: no branch on the byte, where a text mixes the bytes kept and
// those replaced from one byte to the next. A part at a time, so that a long text is
// written as the output drains rather than held whole; texts of any ordinary length are one
// part.
template <std::size_t Width>
Writer append_mapped(Writer out, std::string_view bytes, const ByteMap<Width>& map) {
  constexpr std::size_t part = std::size_t{1} << 14;
  for (std::size_t from = 0; from < bytes.size(); from += part) {
    const std::string_view these = bytes.substr(from, part);
    // Room for a whole entry a byte: the last one writes all of its padding.
    out.reserve(Width * these.size());
    for (const char c : these) {
      const Mapped<Width>& m = map[static_cast<unsigned char>(c)];
      out.put_padded<Width>(m.bytes, m.size);
    }
  }
  return out;
}

}  // namespace tamsel
