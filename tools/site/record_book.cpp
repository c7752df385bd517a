/*
 * Lists packed entries as pointers, so sorting or merging books leaves their bytes in place. Those
 * bytes lie in the book's own blocks or in a caller's that must outlive it. Adding checks neither
 * order nor duplicates; `seal` settles both, and `find` depends on it.
 */
#include "record_book.hpp"

#include <algorithm>
#include <cstring>

namespace tamsel::cli {

void RecordBook::add(std::string_view output, const RecordEntry& entry) {
  packing_.clear();
  append_entry_head(packing_, output, entry.input, entry.title, entry.facts.view());
  append_numbers(packing_, entry);
  entries_.emplace_back(keep(packing_));
}

bool RecordBook::add_in_place(char* at, std::string_view output, const RecordEntry& entry) {
  const EntryHead head(at);
  if (head.output() != output || !(head.input() == entry.input) || head.title() != entry.title ||
      head.facts() != entry.facts.view()) {
    return false;
  }
  packing_.clear();
  append_numbers(packing_, entry);
  // Checked before anything is written, so a refusal leaves the room after the head untouched.
  if (packing_.size() > numbers_room) return false;
  std::memcpy(at + head.size(), packing_.data(), packing_.size());
  entries_.emplace_back(at);
  return true;
}

const char* RecordBook::keep(std::string_view bytes) {
  char* const at = blocks_.take(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  return at;
}

void RecordBook::copy(const RecordBook& other) {
  // Entries that `other` merely lists are copied too, so none depends on another owner's block.
  for (const RecordedEntry entry : other.entries_) entries_.emplace_back(keep(entry.bytes()));
}

void RecordBook::add(RecordBook&& other) {
  entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
  blocks_.adopt(std::move(other.blocks_));
  other = RecordBook();
}

bool RecordBook::seal() {
  // Stability keeps equal outputs in the order they were added.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](RecordedEntry a, RecordedEntry b) { return a.output() < b.output(); });
  // Of a run of entries for one output, the last.
  std::size_t kept = 0;
  // For outputs a, a, b the first a is skipped, `kept` ends at 2 of 3, and the result is true.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i + 1 < entries_.size() && entries_[i + 1].output() == entries_[i].output()) continue;
    entries_[kept++] = entries_[i];
  }
  const bool twice = kept != entries_.size();
  entries_.resize(kept);
  return twice;
}

RecordedEntry RecordBook::find(std::string_view output) const {
  const auto at = std::lower_bound(
      entries_.begin(), entries_.end(), output,
      [](RecordedEntry entry, std::string_view name) { return entry.output() < name; });
  // The search may stop at a later name or the end.
  return at != entries_.end() && at->output() == output ? *at : RecordedEntry();
}

}  // namespace tamsel::cli
