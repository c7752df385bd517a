#include "headings.hpp"

#include <algorithm>
#include <variant>

#include "text.hpp"
#include "tree/parser.hpp"

namespace tamsel::cli {
namespace {

template <typename T>
void add_once(std::vector<T>& list, std::string_view value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.emplace_back(value);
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

}  // namespace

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
          add_once(facts_.targets, text);
          anchor = {ItemAnchor::link, std::string(text)};
          // A plain link reads as its target; a described one, as the description after it.
          if (at + text.size() + 2 == link_end) words.append(text);
          break;
        case Rule::link_text:
          words.append(text);
          break;
        case Rule::hashtag_target:
          add_once(tagged.tags, text);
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
