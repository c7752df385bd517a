// What `tamsel -d DIR` wrote into DIR, kept in DIR/.tamsel-record so that a later run can
// leave alone an output whose input has not changed since, and knows the outputs that are
// its own: for each output, the input it was written from and both files' stamps (as git's
// index keeps them; a linked input's link is stamped too), the page's title for the index,
// what its headings say to the rest of the site (links, tags, items), and a digest of what
// the rest of the site gave its page; the pages of the site's own (tags, the index), by a
// digest of what they hold; for the whole record, the settings the outputs were written with (the
// build of tamsel and the options that shape an output).
//
// The record is read as untrusted text: a record that is damaged, or names an output
// outside DIR, is not used at all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.hpp"
#include "io/files.hpp"
#include "site/headings.hpp"

namespace tamsel::cli {

inline constexpr std::string_view record_name = ".tamsel-record";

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

// An entry as a record holds it: packed in the bytes of its book (`RecordBook`), as a record
// holds an entry for every page of a tree at once. A view; it may be empty (`!entry`).
class RecordedEntry {
 public:
  RecordedEntry() = default;
  explicit RecordedEntry(const char* at) noexcept : at_(at) {}
  explicit operator bool() const noexcept { return at_ != nullptr; }

  std::string_view output() const noexcept;  // its path below DIR
  InputPath input() const noexcept;
  std::string_view title() const noexcept;
  FactsView facts() const noexcept;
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
  // Where they begin (of a head, too, whose numbers are not yet packed).
  const char* data() const noexcept { return at_; }

  friend bool operator==(const RecordedEntry& a, const RecordedEntry& b) noexcept {
    return a.at_ == b.at_ || a.bytes() == b.bytes();
  }

 private:
  const char* at_ = nullptr;
};

// The entries of a record, packed one after another in blocks of bytes and listed by their
// outputs, and entries of another book it refers to. Entries are added, and then the book
// sealed: only a sealed book is looked in (`find`) and gone through in order.
class RecordBook {
 public:
  RecordBook() = default;
  RecordBook(RecordBook&&) noexcept = default;
  RecordBook& operator=(RecordBook&&) noexcept = default;

  // Packs `entry` for `output` into this book.
  void add(std::string_view output, const RecordEntry& entry);
  // Lists `entry` of another book, which must outlive this one, as it is.
  void add(RecordedEntry entry) { entries_.push_back(entry); }
  // Lists the entry whose head (`append_entry_head`) is at `at`, in a block of the caller's
  // that outlives this book and has `numbers_room` bytes after the head, with the numbers of
  // `entry` packed there, where `entry` says what the head says and its numbers fit; returns
  // whether it did. A note read for the site is held so, once, and not again in the record.
  bool add_in_place(char* at, std::string_view output, const RecordEntry& entry);
  // Takes over the entries of `other`, and their bytes.
  void add(RecordBook&& other);
  // Packs a copy of each entry of `other` into this book.
  void copy(const RecordBook& other);
  // Puts the entries in the order of their outputs; of those added for the same output, the
  // one added last stays. Returns whether there were such.
  bool seal();

  RecordedEntry find(std::string_view output) const;  // empty where there is none
  bool contains(std::string_view output) const { return static_cast<bool>(find(output)); }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  friend bool operator==(const RecordBook& a, const RecordBook& b) noexcept {
    return a.entries_ == b.entries_;
  }

 private:
  const char* keep(std::string_view bytes);

  std::vector<RecordedEntry> entries_;
  Arena blocks_{std::size_t{256} << 10};
  std::string packing_;  // an entry as it is packed, before it is copied into a block
};

struct Record {
  std::string settings;
  RecordBook entries;
};

// The head of an entry as a book packs it: what it says of the page but its numbers (when it
// was read, its stamps and its digest), which a block for `RecordBook::add_in_place` gives
// room for after it. They take about 50 bytes; the room is enough for those of a note that is
// no link, of 32-bit inodes on a device numbered under 2^20 (as Linux numbers disks), under
// a megabyte (its page under four), with stamps of this century, its page written within a
// minute of its run's start; numbers that need more are packed anew.
void append_entry_head(std::string& out, std::string_view output, std::string_view input,
                       std::string_view title, FactsView facts);
inline constexpr std::size_t numbers_room = 64;

// Whether `output` is a path that lies inside the folder it is relative to, as a record may
// name: relative, without "." or ".." or empty parts, ending in ".html".
bool safe_output_path(std::string_view output);

// The record in `folder`, read `block` bytes at a time and parsed on `jobs` threads; nothing
// when there is none. Throws `std::runtime_error`, saying why, when there is one that cannot
// be used.
std::optional<Record> read_record(const std::string& folder, unsigned jobs = 1,
                                  std::size_t block = std::size_t{2} << 20);

// Writes the text of a record of `settings` and `entries` to `to`, as `read_record` reads it
// back.
void write_record_text(std::string_view settings, const RecordBook& entries, Sink& to);

// The record's text, whole.
std::string record_text(const Record& record);

// The stamp of `path` itself where it is a symbolic link; all 0 where it is not, or where
// nothing is there.
Stamp link_stamp_of(const std::string& path);

// The path `path` made absolute against the working folder and normalised, lexically (links
// are kept): "/notes/a.org" for "../notes/./a.org" from "/site". Throws FileError when the
// working folder is needed and gone.
std::string absolute_path(const std::string& path);

}  // namespace tamsel::cli
