// What the headings of a note say to a site: the links and hashtags of each heading that
// becomes an item, the heading as plain text for the tag pages, and how many headings make
// no item. Read from the same runs of lines the converter takes, by the grammar's own parse.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/leb128.hpp"
#include "base/places.hpp"

namespace tamsel::cli {

// A heading that holds hashtags, as a tag page lists it.
struct TaggedHeading {
  // The heading as words, links shown by their descriptions; at most 200 characters, as a
  // tag page shows it.
  std::string text;
  std::vector<std::string> tags;  // its hashtags' names, each once, in the order they come
  friend bool operator==(const TaggedHeading&, const TaggedHeading&) = default;
};

// What a note says to the rest of its site, as it is gathered.
struct NoteDraft {
  std::size_t items = 0;             // headings that become items
  std::size_t dropped = 0;           // lines that begin with a star and make no item
  std::vector<std::string> targets;  // every link target of its items, each once, in order
  std::vector<TaggedHeading> tagged;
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

// A heading that holds hashtags, packed: its text, the number of its tags, its tags.
struct PackedTagged {
  std::string_view text;  // the heading as words
  PackedStrings tags;     // its hashtags' names
};
PackedTagged read_packed_tagged(const char*& at) noexcept;

// What a note says to the rest of its site, packed in one block of bytes that says its own
// size: a site holds the facts of every note of its tree at once, and a vector and a string
// of their own for each of a note's links, tagged headings and tags would be most of its
// memory. A view of such a block, which a record's entry or a `NoteFacts` holds.
class FactsView {
 public:
  using Tagged = PackedTagged;

  FactsView() noexcept;  // of a note that says nothing
  explicit FactsView(const char* at) noexcept : at_(at) {}

  std::size_t items() const noexcept;    // headings that become items
  std::size_t dropped() const noexcept;  // lines that begin with a star and make no item
  // Every link target of its items, each once, in order.
  PackedStrings targets() const noexcept;
  // Its headings that hold hashtags, in order.
  Packed<Tagged, read_packed_tagged> tagged() const noexcept;
  // The block, whole.
  std::string_view bytes() const noexcept;

  friend bool operator==(const FactsView& a, const FactsView& b) noexcept {
    return a.bytes() == b.bytes();
  }

 private:
  // The numbers of items, of dropped lines, of targets and of tagged headings, and the
  // lengths of the targets' bytes and of the tagged headings'; then those bytes.
  struct Head {
    std::size_t items, dropped, targets, tagged, targets_bytes, tagged_bytes;
    const char* body;
  };
  Head head() const noexcept;
  const char* at_;
};

// Facts of a note packed in a block of their own.
class NoteFacts {
 public:
  using Tagged = PackedTagged;

  NoteFacts();
  explicit NoteFacts(const NoteDraft& draft);
  explicit NoteFacts(FactsView facts) : bytes_(facts.bytes()) {}

  FactsView view() const noexcept { return FactsView(bytes_.data()); }
  std::size_t items() const noexcept { return view().items(); }
  std::size_t dropped() const noexcept { return view().dropped(); }
  PackedStrings targets() const noexcept { return view().targets(); }
  Packed<Tagged, read_packed_tagged> tagged() const noexcept { return view().tagged(); }

  friend bool operator==(const NoteFacts& a, const NoteFacts& b) noexcept {
    return a.bytes_ == b.bytes_;
  }

 private:
  std::string bytes_;
};

// The anchor an item gets, as the converter writes it: what its last link or hashtag is.
struct ItemAnchor {
  enum Kind : unsigned char { none, link, hashtag } kind = none;
  std::string target;  // the link's target or the hashtag's name
};

class HeadingReader {
 public:
  // Reads a run of whole lines, as the converter takes them; with `anchors`, appends the
  // anchor of every item of the run to it, in order.
  void read(std::string_view lines, std::vector<ItemAnchor>* anchors = nullptr);

  std::size_t items() const noexcept { return facts_.items; }
  // What the lines read so far said, packed.
  NoteFacts take() const { return NoteFacts(facts_); }

 private:
  NoteDraft facts_;
  PlaceInList target_places_;  // of `facts_.targets`
};

}  // namespace tamsel::cli
