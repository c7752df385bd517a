#include "headings.hpp"

#include <algorithm>
#include <variant>

#include "text.hpp"
#include "tree/parser.hpp"

namespace tamsel::cli {
namespace {

void add_once(std::vector<std::string>& list, PlaceInList& places, std::string_view value) {
  if (places.find(list, value) == Places::none) list.emplace_back(value);
}

// The level of a heading node: its rules come in the order of their levels.
std::size_t level_of(Rule rule) {
  return static_cast<std::size_t>(rule) - static_cast<std::size_t>(Rule::heading1) + 1;
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') + 1 - first);
}

void append_length(std::string& out, std::size_t length) {
  for (; length >= 0x80; length >>= 7) out += static_cast<char>(0x80 | (length & 0x7f));
  out += static_cast<char>(length);
}

std::size_t length_bytes(std::size_t length) {
  std::size_t bytes = 1;
  for (; length >= 0x80; length >>= 7) ++bytes;
  return bytes;
}

std::size_t string_bytes(std::string_view s) {
  return length_bytes(s.size()) + s.size();
}

void append_string(std::string& out, std::string_view s) {
  append_length(out, s.size());
  out += s;
}

// The length at `at`, which is moved past it.
std::size_t read_length(const char*& at) noexcept {
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return length;
  }
}

}  // namespace

std::string_view read_packed_string(const char*& at) noexcept {
  const std::size_t length = read_length(at);
  const std::string_view value(at, length);
  at += length;
  return value;
}

PackedTagged read_packed_tagged(const char*& at) noexcept {
  PackedTagged value;
  value.text = read_packed_string(at);
  const std::size_t tags = read_length(at);
  value.tags = {at, tags};
  for (std::size_t left = tags; left != 0; --left) read_packed_string(at);
  return value;
}

NoteFacts::NoteFacts(const NoteDraft& draft)
    : items(draft.items),
      dropped(draft.dropped),
      targets_(draft.targets.size()),
      tagged_(draft.tagged.size()) {
  std::size_t size = 0;  // held exactly: the facts of every note are held at once
  for (const std::string& target : draft.targets) size += string_bytes(target);
  for (const TaggedHeading& heading : draft.tagged) {
    size += string_bytes(heading.text) + length_bytes(heading.tags.size());
    for (const std::string& tag : heading.tags) size += string_bytes(tag);
  }
  bytes_.reserve(size);
  for (const std::string& target : draft.targets) append_string(bytes_, target);
  tagged_from_ = bytes_.size();
  for (const TaggedHeading& heading : draft.tagged) {
    append_string(bytes_, heading.text);
    append_length(bytes_, heading.tags.size());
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
      tagged.text = trimmed(words);
      facts_.tagged.push_back(std::move(tagged));
    }
    if (anchors) anchors->push_back(std::move(anchor));
  });
}

}  // namespace tamsel::cli
