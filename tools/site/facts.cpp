/*
 * Packs what a note tells its site into one block of bytes and reads it back in place. The
 * `NoteFacts` constructor measures the draft, then writes the numbers, the counts and sizes of the
 * lists, and the lists themselves. A `FactsView` keeps just the block's address, so its accessors
 * parse the numbers again through `head()` and reach a list by adding up the sizes of those before
 * it. Writer, `head()`, `lists()` and the `List` enum must therefore agree on one order, and the
 * block must outlive the views and ranges that point into it.
 */
#include "facts.hpp"

namespace tamsel::cli {
namespace {

// The facts of a note that says nothing: its six numbers and its lists' counts and sizes,
// all zeros.
constexpr char nothing[6 + 2 * 5] = {};

// Must count exactly the bytes `append_list` writes for the same list: the sum is stored in the
// block, and readers step over the list by it.
std::size_t bytes_of(const std::vector<std::string>& list) {
  std::size_t bytes = 0;
  for (const std::string& value : list) bytes += string_bytes(value);
  return bytes;
}

std::size_t bytes_of(const std::vector<TaggedHeading>& list) {
  std::size_t bytes = 0;
  for (const TaggedHeading& heading : list) {
    // The number of tags is written between the text and the tags, so it counts towards the size
    // too.
    bytes += string_bytes(heading.text) + number_bytes(heading.tags.size());
    for (const std::string& tag : heading.tags) bytes += string_bytes(tag);
  }
  return bytes;
}

void append_list(std::string& out, const std::vector<std::string>& list) {
  for (const std::string& value : list) append_string(out, value);
}

void append_list(std::string& out, const std::vector<TaggedHeading>& list) {
  for (const TaggedHeading& heading : list) {
    append_string(out, heading.text);
    append_number(out, heading.tags.size());
    for (const std::string& tag : heading.tags) append_string(out, tag);
  }
}

}  // namespace

PackedTagged read_packed_tagged(const char*& at) noexcept {
  PackedTagged value;
  value.text = read_string(at);
  const auto tags = static_cast<std::size_t>(read_number(at));
  value.tags = {at, tags};
  // The strings are read just to move `at` past them to the next heading; `value.tags` already
  // holds the place of the first.
  for (std::size_t left = tags; left != 0; --left) read_string(at);
  return value;
}

FactsView::FactsView() noexcept : at_(nothing) {}

// The numbers vary in length, so none can be reached without reading those before it, in the order
// they were written.
FactsView::Head FactsView::head() const noexcept {
  const char* at = at_;
  Head head{};
  head.items = static_cast<std::size_t>(read_number(at));
  head.dropped = static_cast<std::size_t>(read_number(at));
  head.flags = static_cast<std::size_t>(read_number(at));
  head.date = read_number(at);
  head.changed = read_signed(at);
  head.content = read_number(at);
  for (std::size_t& count : head.count) count = static_cast<std::size_t>(read_number(at));
  for (std::size_t& bytes : head.bytes) bytes = static_cast<std::size_t>(read_number(at));
  head.body = at;
  return head;
}

std::pair<const char*, std::size_t> FactsView::list(List list) const noexcept {
  const Head h = head();
  const char* at = h.body;
  // For `body_list`, which is 2, this skips the bytes of the targets and of the tagged headings.
  for (std::size_t before = 0; before < list; ++before) at += h.bytes[before];
  return {at, h.count[list]};
}

std::size_t FactsView::items() const noexcept {
  return head().items;
}

std::size_t FactsView::dropped() const noexcept {
  return head().dropped;
}

bool FactsView::unpublished() const noexcept {
  return (head().flags & 1) != 0;
}

bool FactsView::copied() const noexcept {
  return (head().flags & 2) != 0;
}

std::optional<std::int64_t> FactsView::date() const noexcept {
  // A stored 1 is second 0 of the epoch, which stays distinct from no date.
  const std::uint64_t date = head().date;
  if (date == 0) return std::nullopt;
  return static_cast<std::int64_t>(date - 1);
}

std::int64_t FactsView::changed() const noexcept {
  return head().changed;
}

std::int64_t FactsView::shown_date() const noexcept {
  const Head h = head();
  return h.date != 0 ? static_cast<std::int64_t>(h.date - 1) : h.changed;
}

std::uint64_t FactsView::content() const noexcept {
  return head().content;
}

PackedStrings FactsView::targets() const noexcept {
  const auto [at, count] = list(targets_list);
  return {at, count};
}

Packed<FactsView::Tagged, read_packed_tagged> FactsView::tagged() const noexcept {
  const auto [at, count] = list(tagged_list);
  return {at, count};
}

PackedStrings FactsView::body() const noexcept {
  const auto [at, count] = list(body_list);
  return {at, count};
}

PackedStrings FactsView::ids() const noexcept {
  const auto [at, count] = list(ids_list);
  return {at, count};
}

PackedStrings FactsView::headings() const noexcept {
  const auto [at, count] = list(headings_list);
  return {at, count};
}

// Reads the head once and keeps a running place, where five calls of the single accessors would
// each parse it again.
FactsView::Lists FactsView::lists() const noexcept {
  const Head h = head();
  const char* at = h.body;
  Lists lists;
  lists.targets = {at, h.count[targets_list]};
  at += h.bytes[targets_list];
  lists.tagged = {at, h.count[tagged_list]};
  at += h.bytes[tagged_list];
  lists.body = {at, h.count[body_list]};
  at += h.bytes[body_list];
  lists.ids = {at, h.count[ids_list]};
  at += h.bytes[ids_list];
  lists.headings = {at, h.count[headings_list]};
  return lists;
}

std::string_view FactsView::bytes() const noexcept {
  const Head h = head();
  // The length of the numbers themselves, known once `head()` has read past them.
  std::size_t size = static_cast<std::size_t>(h.body - at_);
  for (const std::size_t bytes : h.bytes) size += bytes;
  return {at_, size};
}

// The length is given because the bytes are zeros: taken as a C string, the block would be empty.
NoteFacts::NoteFacts() : bytes_(nothing, sizeof nothing) {}

NoteFacts::NoteFacts(const NoteDraft& draft) {
  // In the order of the `List` enum, by which `head()` fills its arrays.
  const std::size_t counts[] = {draft.targets.size(), draft.tagged.size(), draft.body.size(),
                                draft.ids.size(), draft.headings.size()};
  const std::size_t sizes[] = {bytes_of(draft.targets), bytes_of(draft.tagged),
                               bytes_of(draft.body), bytes_of(draft.ids), bytes_of(draft.headings)};
  // The bits that `unpublished()` and `copied()` test; both set give 3.
  const std::size_t flags = (draft.unpublished ? 1 : 0) | (draft.copied ? 2 : 0);
  // 0 for none, and one more than the seconds otherwise; a date before 1970 is none.
  const std::uint64_t date =
      draft.date && *draft.date >= 0 ? static_cast<std::uint64_t>(*draft.date) + 1 : 0;
  // Held exactly: the facts of every note are held at once.
  std::size_t size = number_bytes(draft.items) + number_bytes(draft.dropped) + number_bytes(flags) +
                     number_bytes(date) + signed_bytes(draft.changed) + number_bytes(draft.content);
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    size += number_bytes(counts[i]) + number_bytes(sizes[i]) + sizes[i];
  }
  bytes_.reserve(size);
  append_number(bytes_, draft.items);
  append_number(bytes_, draft.dropped);
  append_number(bytes_, flags);
  append_number(bytes_, date);
  append_signed(bytes_, draft.changed);
  append_number(bytes_, draft.content);
  // Every count comes before the first size, as `head()` reads them, though the sum above takes
  // them in pairs.
  for (const std::size_t count : counts) append_number(bytes_, count);
  for (const std::size_t bytes : sizes) append_number(bytes_, bytes);
  append_list(bytes_, draft.targets);
  append_list(bytes_, draft.tagged);
  append_list(bytes_, draft.body);
  append_list(bytes_, draft.ids);
  append_list(bytes_, draft.headings);
}

}  // namespace tamsel::cli
