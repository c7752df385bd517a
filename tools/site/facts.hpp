// What a note says to the rest of its site (its facts): how many headings become items and
// how many make none; the links of its items, and those of every other line, that may lead
// into the site; its tags, each with the heading that holds it; the IDs it holds; its headings
// as words; the date it says it was written; whether it is to be published. Gathered as a
// `NoteDraft`, and held packed (`NoteFacts`, read through a `FactsView`), as a site holds the facts
// of every note of its tree at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/leb128.hpp"

namespace tamsel::cli {

// A heading that holds tags, as a tag page lists it; or, with no words, the note itself, by
// the tags of #+FILETAGS.
struct TaggedHeading {
  // The heading as words, links shown by their descriptions, its Org tags left out; at most
  // 200 characters, as a tag page shows it.
  std::string text;
  std::vector<std::string> tags;  // its tags' names, each once, in the order they come
  friend bool operator==(const TaggedHeading&, const TaggedHeading&) = default;
};

// What a note says to the rest of its site, as it is gathered.
struct NoteDraft {
  std::size_t items = 0;             // headings that become items
  std::size_t dropped = 0;           // lines that begin with a star and make no item
  std::vector<std::string> targets;  // every link target of its items, each once, in order
  std::vector<TaggedHeading> tagged;
  // The link targets of its other lines that may lead into the site (a file, an ID), each
  // once, in order.
  std::vector<std::string> body;
  std::vector<std::string> ids;  // the IDs of its property drawers, each once, in order
  // Its headings that become items, as words (as a tagged heading's text), in order: what a
  // search of the site finds besides its title and tags.
  std::vector<std::string> headings{};
  std::optional<std::int64_t> date{};  // of #+DATE, in seconds since the epoch
  // When the lines the site publishes of it last changed, in seconds since the epoch
  // (`changed_at`), and their digest, by which a later run knows.
  std::int64_t changed = 0;
  std::uint64_t content = 0;
  bool unpublished = false;  // #+TAMSEL_PUBLISH: no
  bool copied = false;       // no note: a file of its tree copied into the site
  friend bool operator==(const NoteDraft&, const NoteDraft&) = default;
};

// `count` values packed one after another from `first`, read in turn by `Read`, which
// moves the place it is given past the value it returns.
template <typename Value, Value (*Read)(const char*&) noexcept>
class Packed {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value*;
    using reference = const Value&;

    iterator() = default;
    iterator(const char* at, std::size_t left) : at_(at), left_(left) {
      if (left_ != 0) value_ = Read(at_);
    }
    const Value& operator*() const noexcept { return value_; }
    const Value* operator->() const noexcept { return &value_; }
    iterator& operator++() noexcept {
      if (--left_ != 0) value_ = Read(at_);
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator was = *this;
      ++*this;
      return was;
    }
    // Iterators of one list are told apart by how many values are left after them.
    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      return a.left_ == b.left_;
    }

   private:
    const char* at_ = nullptr;  // just past `value_`
    std::size_t left_ = 0;      // `value_` and those after it
    Value value_{};
  };

  Packed() = default;
  Packed(const char* first, std::size_t count) : first_(first), count_(count) {}
  iterator begin() const { return {first_, count_}; }
  iterator end() const { return {}; }
  std::size_t size() const noexcept { return count_; }

 private:
  const char* first_ = nullptr;
  std::size_t count_ = 0;
};

using PackedStrings = Packed<std::string_view, read_string>;  // each after its length

// A heading that holds tags, packed: its text, the number of its tags, its tags.
struct PackedTagged {
  std::string_view text;  // the heading as words
  PackedStrings tags;     // its tags' names
};
PackedTagged read_packed_tagged(const char*& at) noexcept;

// What a note says to the rest of its site, packed in one block of bytes that says its own
// size. Its layout: the numbers of items and of dropped lines, a number of flags (1: not to
// be published; 2: a file copied, no note), its date (0 for none, else one more than its
// seconds), when it changed (signed) and the digest of its lines, then for each of its lists
// (targets, tagged headings, body targets, IDs, headings) the number of its values and of their
// bytes, then the lists' bytes one after another: a string after its length, a tagged heading as
// its text, the number of its tags, and its tags. A view of such a block, which a record's entry or
// a `NoteFacts` holds.
class FactsView {
 public:
  using Tagged = PackedTagged;

  FactsView() noexcept;  // of a note that says nothing
  explicit FactsView(const char* at) noexcept : at_(at) {}

  std::size_t items() const noexcept;    // headings that become items
  std::size_t dropped() const noexcept;  // lines that begin with a star and make no item
  bool unpublished() const noexcept;
  bool copied() const noexcept;
  // Every link target of its items, each once, in order.
  PackedStrings targets() const noexcept;
  // Its headings that hold tags, in order.
  Packed<Tagged, read_packed_tagged> tagged() const noexcept;
  PackedStrings body() const noexcept;
  PackedStrings ids() const noexcept;
  PackedStrings headings() const noexcept;
  // When the note says it was written (#+DATE), in seconds since the epoch.
  std::optional<std::int64_t> date() const noexcept;
  std::int64_t changed() const noexcept;
  std::uint64_t content() const noexcept;
  // The date a site shows for it: its own, or where it has none, when it changed.
  std::int64_t shown_date() const noexcept;
  // The lists at once, their places read once: where a site goes through every note's.
  struct Lists {
    PackedStrings targets;
    Packed<Tagged, read_packed_tagged> tagged;
    PackedStrings body;
    PackedStrings ids;
    PackedStrings headings;
  };
  Lists lists() const noexcept;
  // The block, whole.
  std::string_view bytes() const noexcept;

  friend bool operator==(const FactsView& a, const FactsView& b) noexcept {
    return a.bytes() == b.bytes();
  }

 private:
  enum List : std::size_t {
    targets_list,
    tagged_list,
    body_list,
    ids_list,
    headings_list,
    list_count
  };
  struct Head {
    std::size_t items, dropped, flags;
    std::uint64_t date;  // 0, or one more than #+DATE's seconds
    std::int64_t changed;
    std::uint64_t content;
    std::size_t count[list_count];
    std::size_t bytes[list_count];
    const char* body;  // where the lists' bytes begin
  };
  Head head() const noexcept;
  // Where list `list` begins, and how many values it has.
  std::pair<const char*, std::size_t> list(List list) const noexcept;
  const char* at_;
};

// Facts of a note packed in a block of their own.
class NoteFacts {
 public:
  NoteFacts();
  explicit NoteFacts(const NoteDraft& draft);
  explicit NoteFacts(FactsView facts) : bytes_(facts.bytes()) {}

  FactsView view() const noexcept { return FactsView(bytes_.data()); }

  friend bool operator==(const NoteFacts& a, const NoteFacts& b) noexcept {
    return a.bytes_ == b.bytes_;
  }

 private:
  std::string bytes_;
};

}  // namespace tamsel::cli
