#include "headings.hpp"

#include <algorithm>
#include <variant>

#include "base/limits.hpp"
#include "text.hpp"
#include "tree/parser.hpp"

namespace tamsel::cli {
namespace {

// `places` belongs to this one list: targets share one for the whole note, while each heading's
// tags get a fresh one.
void add_once(std::vector<std::string>& list, PlaceInList& places, std::string_view value) {
  if (places.find(list, value) == Places::none) list.emplace_back(value);
}

// The level of a heading node: its rules come in the order of their levels.
std::size_t level_of(Rule rule) {
  // Holds only while the heading rules are consecutive: the rule two after `heading1` gives 3.
  return static_cast<std::size_t>(rule) - static_cast<std::size_t>(Rule::heading1) + 1;
}

// Strips spaces alone, not tabs; text of nothing but spaces gives an empty view. In "  a b " the
// first kept is at 2 and the last at 4, so 3 characters are taken.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') + 1 - first);
}

// The words of a heading as a tag page shows them: trimmed, and cut short with an ellipsis
// past `limits::shown_heading_chars`. A heading's words are ASCII, which the grammar alone
// admits: a byte a character.
std::string shown_words(std::string_view words) {
  words = trimmed(words);
  if (words.size() <= limits::shown_heading_chars) return std::string(words);
  return std::string(trimmed(words.substr(0, limits::shown_heading_chars))) + "\u2026";
}

}  // namespace

PackedTagged read_packed_tagged(const char*& at) noexcept {
  PackedTagged value;
  value.text = read_string(at);
  const auto tags = static_cast<std::size_t>(read_number(at));
  value.tags = {at, tags};
  // The tags are read here only to move `at` past them; otherwise the next heading would be read
  // from the middle of this one.
  for (std::size_t left = tags; left != 0; --left) read_string(at);
  return value;
}

namespace {

// The facts of a note that says nothing: six zeros.
constexpr char nothing[6] = {};

}  // namespace

// Points at static zeros, so an empty view owns nothing and can be copied freely.
FactsView::FactsView() noexcept : at_(nothing) {}

FactsView::Head FactsView::head() const noexcept {
  const char* at = at_;
  Head head{};
  // This order is the packed order, and must match the array `NoteFacts` writes.
  for (std::size_t* number : {&head.items, &head.dropped, &head.targets, &head.tagged,
                              &head.targets_bytes, &head.tagged_bytes}) {
    *number = static_cast<std::size_t>(read_number(at));
  }
  head.body = at;
  return head;
}

std::size_t FactsView::items() const noexcept {
  return head().items;
}

std::size_t FactsView::dropped() const noexcept {
  return head().dropped;
}

PackedStrings FactsView::targets() const noexcept {
  const Head h = head();
  return {h.body, h.targets};
}

Packed<FactsView::Tagged, read_packed_tagged> FactsView::tagged() const noexcept {
  const Head h = head();
  // The stored length of the targets lets this skip them without decoding any.
  return {h.body + h.targets_bytes, h.tagged};
}

std::string_view FactsView::bytes() const noexcept {
  const Head h = head();
  return {at_, static_cast<std::size_t>(h.body - at_) + h.targets_bytes + h.tagged_bytes};
}

// The size is given because the bytes are zeros: read as a C string, they would make an empty
// block.
NoteFacts::NoteFacts() : bytes_(nothing, sizeof nothing) {}

// Goes over the draft twice, first to measure and then to write. Both passes must count the same
// fields, as `tagged` and `bytes` find their way by the measured lengths.
NoteFacts::NoteFacts(const NoteDraft& draft) {
  std::size_t targets = 0;
  std::size_t tagged = 0;
  for (const std::string& target : draft.targets) targets += string_bytes(target);
  for (const TaggedHeading& heading : draft.tagged) {
    tagged += string_bytes(heading.text) + number_bytes(heading.tags.size());
    for (const std::string& tag : heading.tags) tagged += string_bytes(tag);
  }
  const std::size_t head[] = {draft.items,         draft.dropped, draft.targets.size(),
                              draft.tagged.size(), targets,       tagged};
  std::size_t size = targets + tagged;  // held exactly: the facts of every note are held at once
  for (const std::size_t number : head) size += number_bytes(number);
  bytes_.reserve(size);
  for (const std::size_t number : head) append_number(bytes_, number);
  for (const std::string& target : draft.targets) append_string(bytes_, target);
  for (const TaggedHeading& heading : draft.tagged) {
    append_string(bytes_, heading.text);
    append_number(bytes_, heading.tags.size());
    for (const std::string& tag : heading.tags) append_string(bytes_, tag);
  }
}

void HeadingReader::read(std::string_view lines, std::vector<ItemAnchor>* anchors) {
  for_each_line(lines, [&](std::string_view line) {
    if (!line.starts_with('*')) return;
    const auto parsed = parse(line);
    const auto* heading = std::get_if<ParseNode>(&parsed);
    if (heading == nullptr || level_of(heading->rule()) > std::size_t{deepest_item}) {
      ++facts_.dropped;
      return;
    }
    ++facts_.items;
    // The heading's words: its content after the stars, each link shown as it reads, by its
    // description, or where it has none, its target.
    const std::string_view content = heading->matched_text().substr(level_of(heading->rule()));
    std::string words;
    std::size_t copied = 0;  // of `content`
    std::size_t link_end = 0;
    TaggedHeading tagged;
    PlaceInList tag_places;
    ItemAnchor anchor;
    heading->each_descendant([&](Rule rule, std::string_view text) {
      const auto at = static_cast<std::size_t>(text.data() - content.data());
      switch (rule) {
        case Rule::plain_link:
        case Rule::described_link:
          words.append(content.substr(copied, at - copied));
          copied = link_end = at + text.size();
          break;
        case Rule::link_target:
          add_once(facts_.targets, target_places_, text);
          anchor = {ItemAnchor::link, std::string(text)};
          // A plain link reads as its target; a described one, as the description after it.
          if (at + text.size() + 2 == link_end) words.append(text);
          break;
        case Rule::link_text:
          words.append(text);
          break;
        case Rule::hashtag_target:
          add_once(tagged.tags, tag_places, text);
          anchor = {ItemAnchor::hashtag, std::string(text)};
          break;
        default:
          break;
      }
    });
    words.append(content.substr(copied));
    if (!tagged.tags.empty()) {
      tagged.text = shown_words(words);
      facts_.tagged.push_back(std::move(tagged));
    }
    if (anchors) anchors->push_back(std::move(anchor));
  });
}

}  // namespace tamsel::cli
