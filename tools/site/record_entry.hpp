// A record's entry in memory: what a site knows of one page, packed in one run of bytes of an
// arena, as a record holds an entry for every page of a tree at once (about 150 bytes each).
// The layout, in the order of its bytes; a number is unsigned LEB128, a signed one zigzag
// first, a string its length and its bytes (base/leb128.hpp):
//
//   the head: what the page says to the rest of the site
//     output        string  its path below DIR
//     input         number  0: none (a page of the site's own); 1: the path whole follows,
//                           a string; 2 + n: its folder is interned string n, and the number of
//                           bytes its name shares with its output's name follows, then the rest
//                           of its name, a string
//     title         string  in UTF-8
//     facts         block   items, lines that make none, flags, link targets, tagged
//                           headings, body targets, IDs: a block that says its own size
//                           (facts.hpp)
//   the numbers: what the record knows of the files
//     read          number  interned 8 bytes: when the run that read the input began, in ns
//     input stamp   stamp   against device 0 and time 0
//     link          number  0: the input is no link; 1: its stamp follows, against the
//                           input's device and time 0
//     output stamp  stamp   against the input's device and the read time
//     digest        8 bytes little-endian: of what the rest of the site gave the page
//
//   a stamp: device (signed, against a base device), inode, size, modification (signed,
//   against a base time), change (signed, against the modification)
//
// A note that the survey reads has its head alone (`EntryHead`), with `numbers_room` bytes
// after it, which its numbers take when its page is written (`RecordBook::add_in_place`):
// only a `RecordedEntry` has numbers to read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/files.hpp"
#include "site/facts.hpp"

namespace tamsel::cli {

// An entry unpacked, as a run makes it.
struct RecordEntry {
  std::string input;  // the input's path, made absolute
  // When the run that read it began, by a file that run wrote: an input modified since may
  // have changed again after it was read, within the same tick of the filesystem's clock, so
  // its stamp proves nothing.
  std::int64_t read_ns = 0;
  Stamp input_stamp;  // of the file the input leads to
  Stamp link_stamp;   // of the input itself where it is a symbolic link; all 0 where not
  Stamp output_stamp;
  std::string title;  // the page's title, in UTF-8
  NoteFacts facts;
  // Of what the page holds from the rest of the site; of all it holds, for a page that no
  // input is written from (`input` empty).
  std::uint64_t digest = 0;
};

// An input's absolute path as an entry holds it: in parts, its folder (held once for all the
// entries of the notes in it, as a tree's notes lie in few folders) and its name (mostly its
// output's with another ending), or else whole. Empty for a page that no input is written
// from.
class InputPath {
 public:
  InputPath() = default;
  explicit InputPath(std::string_view whole) noexcept : parts_{whole} {}
  // `folder`, a slash, then `name` and `more`.
  InputPath(std::string_view folder, std::string_view name, std::string_view more) noexcept
      : parts_{folder, "/", name, more} {}

  bool empty() const noexcept { return size() == 0; }
  std::size_t size() const noexcept;
  std::string str() const;
  // The folder it names a file in, as `folder_of` gives it.
  std::string folder() const;
  const std::array<std::string_view, 4>& parts() const noexcept { return parts_; }

  friend bool operator==(const InputPath& a, std::string_view b) noexcept;
  friend bool operator==(const InputPath& a, const InputPath& b) noexcept;

 private:
  std::array<std::string_view, 4> parts_;
};

// The hash a table of places (`Places`) finds a path by, as it would the path whole.
std::size_t hash_key(const InputPath& path) noexcept;

// The head of an entry, where it lies: a view; it may be empty (`!head`).
class EntryHead {
 public:
  EntryHead() = default;
  explicit EntryHead(const char* at) noexcept : at_(at) {}
  explicit operator bool() const noexcept { return at_ != nullptr; }

  std::string_view output() const noexcept;  // its path below DIR
  InputPath input() const noexcept;
  std::string_view title() const noexcept;
  FactsView facts() const noexcept;
  // Where its bytes begin, and how many the head takes, before any numbers.
  const char* data() const noexcept { return at_; }
  std::size_t size() const noexcept;

 private:
  const char* at_ = nullptr;
};

// An entry whole, its head and its numbers, as a record's book holds it. A view; it may be
// empty (`!entry`).
class RecordedEntry : public EntryHead {
 public:
  RecordedEntry() = default;
  explicit RecordedEntry(const char* at) noexcept : EntryHead(at) {}

  // Its numbers, read at once; or one at a time.
  struct Numbers {
    std::int64_t read_ns;
    Stamp input_stamp, link_stamp, output_stamp;
    std::uint64_t digest;
    const char* end;  // of its bytes
  };
  Numbers numbers() const noexcept;
  std::int64_t read_ns() const noexcept { return numbers().read_ns; }
  Stamp input_stamp() const noexcept { return numbers().input_stamp; }
  Stamp link_stamp() const noexcept { return numbers().link_stamp; }
  Stamp output_stamp() const noexcept { return numbers().output_stamp; }
  std::uint64_t digest() const noexcept { return numbers().digest; }
  // The entry as it was added to its book.
  RecordEntry unpacked() const;
  // Its bytes, whole: two entries that say the same are the same bytes.
  std::string_view bytes() const noexcept;

  friend bool operator==(const RecordedEntry& a, const RecordedEntry& b) noexcept {
    return a.data() == b.data() || a.bytes() == b.bytes();
  }
};

// Appends the head of an entry to `out`.
void append_entry_head(std::string& out, std::string_view output, std::string_view input,
                       std::string_view title, FactsView facts);

// Appends the numbers of `entry` to `out`.
void append_numbers(std::string& out, const RecordEntry& entry);

// The room a block gives a head for its numbers: they take about 50 bytes, and the room is
// enough for those of a note that is no link, of 32-bit inodes on a device numbered under
// 2^20 (as Linux numbers disks), under a megabyte (its page under four), with stamps of this
// century, its page written within a minute of its run's start; numbers that need more are
// packed anew.
inline constexpr std::size_t numbers_room = 64;

}  // namespace tamsel::cli
