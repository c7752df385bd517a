// String interning: strings that many of the things a run holds at once share, held once by
// the process and named by numbers (four bytes): the beginnings of the paths of a tree's
// inputs (its folder), the folders a record's inputs lie in, the times the runs that recorded
// its pages began. A number is handed out once, on any thread, and never taken back; it is
// read (`text_of`) only where what holds it was handed on after it was given. At most
// `limits::most_interned` strings.
#pragma once

#include <cstdint>
#include <string_view>

namespace tamsel::cli::interning {

// The number of `text`, given it on the first call. Throws std::bad_alloc where there are no
// more numbers.
std::uint32_t intern(std::string_view text);

std::string_view text_of(std::uint32_t number) noexcept;

}  // namespace tamsel::cli::interning
