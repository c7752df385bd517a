#include "note_reader.hpp"

#include <algorithm>
#include <variant>

#include "base/limits.hpp"
#include "convert/dates.hpp"
#include "links.hpp"
#include "org_lines.hpp"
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

// `words` without the Org tags at their end (" :a:b:"), where `tags` says it has some.
std::string_view without_tags(std::string_view words, bool tags) {
  if (!tags) return words;
  words = trimmed(words);
  return words.substr(0, words.find_last_of(" \t") + 1);
}

// The words of a heading as a tag page shows them: trimmed, and cut short with an ellipsis
// past `limits::shown_heading_chars` characters, never within one.
std::string shown_words(std::string_view words) {
  words = trimmed(words);
  if (count_chars(words) <= limits::shown_heading_chars) return std::string(words);
  std::size_t end = 0;
  for (std::size_t chars = 0; chars < limits::shown_heading_chars; ++chars) {
    do ++end;
    while (end < words.size() && (static_cast<unsigned char>(words[end]) & 0xC0) == 0x80);
  }
  return std::string(trimmed(words.substr(0, end))) + "\u2026";
}

// The words of a heading the grammar does not read: each bracket link shown by its
// description, or its target where it has none.
std::string plain_words(std::string_view content) {
  std::string words;
  for (std::size_t at = 0; at < content.size();) {
    const std::size_t open = content.find("[[", at);
    const std::size_t close = open == std::string_view::npos ? open : content.find("]]", open);
    if (close == std::string_view::npos) {
      words.append(content.substr(at));
      break;
    }
    words.append(content.substr(at, open - at));
    const std::string_view link = content.substr(open + 2, close - open - 2);
    const std::size_t between = link.find("][");
    words.append(between == std::string_view::npos ? link : link.substr(between + 2));
    at = close + 2;
  }
  return words;
}

}  // namespace

bool hashtag_on_its_own(std::string_view text, std::size_t hash, std::size_t length) noexcept {
  const char before = hash == 0 ? ' ' : text[hash - 1];
  if (before != ' ' && before != '\t' && before != '(') return false;
  const std::size_t end = hash + 1 + length;
  if (end >= text.size()) return true;
  switch (text[end]) {
    case ' ':
    case '\t':
    case '\r':
    case ',':
    case ';':
    case ':':
    case '!':
    case '?':
    case ')':
      return true;
    case '.':
      return end + 1 == text.size() || text[end + 1] == ' ' || text[end + 1] == '\t' ||
             text[end + 1] == '\r';
    default:
      return false;
  }
}

void NoteReader::read(std::string_view lines, std::vector<ItemAnchor>* anchors) {
  for_each_line(lines, [&](std::string_view line) {
    content_.add(line);  // line by line: the same however the lines come in runs
    if (line.starts_with('*')) {
      heading(line, anchors);
    } else {
      other_line(line);
    }
  });
}

std::int64_t NoteReader::changed(std::optional<FactsView> last, std::int64_t modified) const {
  return last && last->content() == content_.value() ? last->changed() : modified;
}

NoteFacts NoteReader::take(std::optional<FactsView> last, std::int64_t modified) const {
  NoteDraft draft = draft_;
  draft.content = content_.value();
  draft.changed = changed(last, modified);
  return NoteFacts(draft);
}

void NoteReader::heading(std::string_view line, std::vector<ItemAnchor>* anchors) {
  const std::string_view bare = line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
  const std::size_t org = org_level(bare);
  if (org != 0) {
    before_headings_ = false;
    drawers_.heading();
  }
  const auto parsed = parse(line);
  const auto* node = std::get_if<ParseNode>(&parsed);
  if (node != nullptr && level_of(node->rule()) <= std::size_t{deepest_item}) {
    item(*node, bare, anchors);
    return;
  }
  ++draft_.dropped;
  if (org == 0) return other_line(line);  // Org's text: "*bold* words"
  add_body_links(bare);
  // Org reads it as a heading all the same, and its tags are the note's.
  const std::vector<std::string_view> tags = heading_tags(bare);
  if (tags.empty()) return;
  TaggedHeading tagged{shown_words(without_tags(plain_words(bare.substr(org + 1)), true)), {}};
  PlaceInList places;
  for (const std::string_view tag : tags) add_once(tagged.tags, places, tag);
  draft_.tagged.push_back(std::move(tagged));
}

void NoteReader::item(const ParseNode& heading, std::string_view line,
                      std::vector<ItemAnchor>* anchors) {
  ++draft_.items;
  // The heading's words: its content after the stars, each link shown as it reads, by its
  // description, or where it has none, its target.
  const std::string_view content = heading.matched_text().substr(level_of(heading.rule()));
  std::string words;
  std::size_t copied = 0;  // of `content`
  std::size_t link_end = 0;
  TaggedHeading tagged;
  PlaceInList tag_places;
  ItemAnchor anchor;
  heading.each_descendant([&](Rule rule, std::string_view text) {
    const auto at = static_cast<std::size_t>(text.data() - content.data());
    switch (rule) {
      case Rule::plain_link:
      case Rule::described_link:
        words.append(content.substr(copied, at - copied));
        copied = link_end = at + text.size();
        break;
      case Rule::link_target:
        add_once(draft_.targets, target_places_, text);
        anchor = {ItemAnchor::link, std::string(text)};
        // A plain link reads as its target; a described one, as the description after it.
        if (at + text.size() + 2 == link_end) words.append(text);
        break;
      case Rule::link_text:
        words.append(text);
        break;
      case Rule::hashtag_target:
        if (hashtag_on_its_own(content, at - 1, text.size())) {
          add_once(tagged.tags, tag_places, text);
          anchor = {ItemAnchor::hashtag, std::string(text)};
        } else {
          anchor = {ItemAnchor::word_hash, std::string(text)};
        }
        break;
      default:
        break;
    }
  });
  words.append(content.substr(copied));
  const std::vector<std::string_view> org_tags = heading_tags(line);
  for (const std::string_view tag : org_tags) add_once(tagged.tags, tag_places, tag);
  std::string shown = shown_words(without_tags(words, !org_tags.empty()));
  if (!tagged.tags.empty()) {
    tagged.text = shown;
    draft_.tagged.push_back(std::move(tagged));
  }
  draft_.headings.push_back(std::move(shown));
  if (anchors) anchors->push_back(std::move(anchor));
}

void NoteReader::other_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::string_view text = trimmed(line);
  if (const DrawerReader::Read drawer = drawers_.line(text); drawer.drawer) {
    if (!drawer.id.empty()) add_once(draft_.ids, id_places_, drawer.id);
    return;
  }
  std::string_view value;
  if (before_headings_ && text.starts_with("#+")) {
    if (keyword_value(text, "filetags", value)) {
      // The note's own tags, listed first, as a heading of no words.
      if (draft_.tagged.empty() || !draft_.tagged.front().text.empty()) {
        draft_.tagged.insert(draft_.tagged.begin(), TaggedHeading{});
      }
      std::vector<std::string>& tags = draft_.tagged.front().tags;
      for (const std::string_view tag : file_tags(value)) add_once(tags, file_tag_places_, tag);
      if (tags.empty()) draft_.tagged.erase(draft_.tagged.begin());
      return;
    }
    if (keyword_value(text, "date", value)) {
      if (!draft_.date) draft_.date = org_date(value);
      return;
    }
    if (keyword_value(text, "tamsel_publish", value)) {
      draft_.unpublished = iequals_ascii(value, "no");
      return;
    }
  }
  add_body_links(text);
}

void NoteReader::add_body_links(std::string_view line) {
  if (line.find("[[") == std::string_view::npos) return;
  each_link_target(line, [&](std::string_view target) {
    // Only a file or an ID may lead into the site; the folder matters not to tell which.
    if (target.starts_with("id:") || linked_file(target, "/")) {
      add_once(draft_.body, body_places_, target);
    }
  });
}

}  // namespace tamsel::cli
