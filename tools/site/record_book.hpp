// The entries of a record: a book of packed entries (record_entry.hpp), listed by their
// outputs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.hpp"
#include "record_entry.hpp"

namespace tamsel::cli {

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
  // whether it did. A note read for the site is held so, once, and not again in the record:
  // its head has numbers from then on.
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

}  // namespace tamsel::cli
