// A hash table of open addressing (linear probing) of the places of strings that a list
// holds, found by the strings' bytes. Only the places are held, in a table of at least twice
// as many slots of four bytes: the strings of a site's notes are in its lists already, and a
// node of a hash map for each was a large part of a site's memory. A list of more than four
// billion strings is beyond it.
//
// A key may be a string held in parts (an input's path, its folder held apart from its
// name): a key is hashed by `hash_key`, the table hash (table_hash.hpp), keyed per process
// and the same for a string in parts as for its bytes whole, so that no text can be crafted
// to fill a run of slots; and compared with `==`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "table_hash.hpp"

namespace tamsel::cli {

class Places {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  // Room for `count` places without growing, before any is added.
  void reserve(std::size_t count) {
    if (count_ == 0) slots_.assign(slots_for(count), empty);
  }

  // Adds `place`, whose string `key_of(place)` gives, unless the place of an equal string is
  // there already.
  template <typename KeyOf>
  void add(std::size_t place, const KeyOf& key_of) {
    if (2 * (count_ + 1) > slots_.size()) grow(key_of);
    const auto key = key_of(place);
    for (std::size_t at = first_slot(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == empty) {
        slots_[at] = static_cast<Slot>(place);
        ++count_;
        return;
      }
      if (key_of(std::size_t{slots_[at]}) == key) return;
    }
  }

  std::size_t size() const noexcept { return count_; }

  // The place of the string `key`, or `none`.
  template <typename Key, typename KeyOf>
  std::size_t find(const Key& key, const KeyOf& key_of) const {
    if (slots_.empty()) return none;
    for (std::size_t at = first_slot(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == empty) return none;
      if (key_of(std::size_t{slots_[at]}) == key) return slots_[at];
    }
  }

 private:
  template <typename Key>
  std::size_t first_slot(const Key& key) const noexcept {
    return hash_key(key) & (slots_.size() - 1);
  }

  // A power of two, at least twice `count`.
  static std::size_t slots_for(std::size_t count) noexcept {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    return size;
  }

  // To twice the slots, the places there placed again.
  template <typename KeyOf>
  void grow(const KeyOf& key_of) {
    const std::size_t size = slots_for(count_ + 1) * 2;
    std::vector<Slot> held;
    held.reserve(count_);
    for (const Slot place : slots_) {
      if (place != empty) held.push_back(place);
    }
    slots_.assign(size, empty);
    for (const Slot place : held) {
      for (std::size_t at = first_slot(key_of(std::size_t{place}));; at = (at + 1) & (size - 1)) {
        if (slots_[at] == empty) {
          slots_[at] = place;
          break;
        }
      }
    }
  }

  using Slot = std::uint32_t;
  static constexpr Slot empty = static_cast<Slot>(-1);
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// The place of a string in a list that only grows, found by looking through the list while it
// is short and through a table of its places once it is long: a note of hostile text may hold
// a hundred thousand links, or a heading as many hashtags, and looking through them for each
// would take hours.
class PlaceInList {
 public:
  static constexpr std::size_t looked_through = 16;

  // Where `value` is in `list` (the list this was asked of before, grown or not), or
  // `Places::none`.
  template <typename List>
  std::size_t find(const List& list, std::string_view value) {
    if (list.size() < looked_through) {
      const auto at = std::find(list.begin(), list.end(), value);
      return at == list.end() ? Places::none : static_cast<std::size_t>(at - list.begin());
    }
    const auto key_of = [&](std::size_t i) { return std::string_view(list[i]); };
    for (std::size_t i = places_.size(); i < list.size(); ++i) places_.add(i, key_of);
    return places_.find(value, key_of);
  }

 private:
  Places places_;
};

}  // namespace tamsel::cli
