// Renders one heading: its text, with the markup of its last link or hashtag replaced by an
// anchor wherever that markup occurs.
#include "render.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "percent_encoding.hpp"
#include "target_bytes.hpp"
#include "text.hpp"

namespace tamsel {
namespace {

// A target whose scheme runs script or reads local files never reaches the page as it
// stands, whatever else it holds. Browsers skip leading spaces before the scheme, and the
// scheme is compared without the locale, which would let "JAVASCRIPT:" pass in a Turkish one.
bool dangerous_scheme(std::string_view target) {
  static constexpr std::array<std::string_view, 4> refused = {"javascript", "vbscript", "data",
                                                              "file"};
  const auto first = target.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  target.remove_prefix(first);
  // Most targets begin with no letter a refused scheme begins with, and are passed at once.
  const char initial = static_cast<char>(target[0] | 0x20);
  if (std::none_of(refused.begin(), refused.end(),
                   [initial](std::string_view name) { return name[0] == initial; })) {
    return false;
  }
  const auto colon = target.find(':');
  if (colon == std::string_view::npos) return false;
  const auto scheme = target.substr(0, colon);
  for (const auto name : refused) {
    if (iequals_ascii(scheme, name)) return true;
  }
  return false;
}

// What each byte becomes in HTML text and attributes.
constexpr auto html_escapes = [] {
  ByteMap<8> table{};
  for (unsigned c = 0; c < table.size(); ++c) {
    const std::string_view entity = html_entity(static_cast<char>(c));
    Mapped<8>& mapped = table[c];
    if (entity.empty()) {
      mapped = {{static_cast<char>(c)}, 1};
    } else {
      for (const char e : entity) mapped.bytes[mapped.size++] = e;
    }
  }
  return table;
}();

// Targets that mention "http" are taken as addresses and kept readable, escaped for the
// attribute (of the characters escaped, a target can hold only "&", "'" and the double
// quote); all others are percent-encoded into a relative reference.
bool kept_readable(std::string_view target, bool holds_http) {
  return holds_http && !dangerous_scheme(target);
}

// The room a short target's address needs, written either way.
constexpr std::size_t short_address_room = std::max(Writer::marked_room<8>, Writer::marked_room<4>);

// Writes a target of which `readable_after<short_target>` holds, classified at once, where
// room for `short_address_room` bytes has been made.
void put_short_address(Writer& out, std::string_view target) {
  const TargetBytes bytes = target_bytes(target.data(), target.size());
  if (kept_readable(target, bytes.http)) {
    out.put_marked(target, bytes.escaped, html_escapes);
  } else {
    out.put_marked(target, bytes.encoded, percent_encodings);
  }
}

// A hashtag's target is letters and digits, which an address holds as they are, written
// either way: it need not be classified.
bool is_hashtag(const ItemParts& c) {
  return c.raw.front() == '#';
}

void append_address(Writer& out, std::string_view target) {
  // Nearly every target is short, and is classified at once.
  if (out.readable_after<short_target>(target)) {
    out.reserve(short_address_room);
    put_short_address(out, target);
  } else if (kept_readable(target, target.find("http") != std::string_view::npos)) {
    append_html_escaped(out, target);
  } else {
    out = append_percent_encoded(out, target);
  }
}

// The description an anchor shows: the last one the heading gave, else its target.
std::string_view description_of(const ItemParts& c) {
  return c.description.empty() ? c.target : c.description;
}

void append_anchor(Writer& out, const ItemParts& c) {
  out.append("<a href='");
  if (is_hashtag(c)) {
    out.append_input(c.target);
  } else {
    append_address(out, c.target);
  }
  out.append("'>");
  out.append_input(description_of(c));
  out.append("</a>");
}

// The longest heading text whose item `put_single_anchor` writes: a few blocks, so that the
// room it makes is small beside any buffer's.
constexpr std::size_t single_anchor_text = 4 * 64;

// What it writes at most: the text's pieces and the description, each with a block of
// padding, the target's address and the anchor's markup.
constexpr std::size_t single_anchor_room =
    2 * single_anchor_text + 3 * 64 + short_address_room + std::string_view("<a href='").size() +
    std::string_view("'>").size() + std::string_view("</a>").size();

// Whether the item of `c`, whose markup occurs once, is written by `put_single_anchor`: a
// text of a few blocks, with a block of the input after it to read pieces with, and a short
// target.
bool single_anchor_fits(const Writer& out, const ItemParts& c) {
  return c.text.size() <= single_anchor_text && c.target.size() <= short_target &&
         out.readable_after<64>(c.text.substr(c.text.size()));
}

// Writes the text of `c`, for which `single_anchor_fits` holds, whose markup stands at `own`
// and nowhere else: the one anchor between the words before and after it, every piece copied
// unchecked after one check for room. This is the item of most headings with a link or a
// hashtag.
void put_single_anchor(Writer& out, const ItemParts& c, std::size_t own) {
  out.reserve(single_anchor_room);
  out.put_input(c.text.substr(0, own));
  out.put("<a href='");
  if (is_hashtag(c)) {
    out.put_input(c.target);
  } else {
    put_short_address(out, c.target);
  }
  out.put("'>");
  out.put_input(description_of(c));
  out.put("</a>");
  out.put_input(c.text.substr(own + c.raw.size()));
}

// Where the markup stands in the text, when it stands there, as in every heading.
std::optional<std::size_t> own_place(const ItemParts& c) {
  const auto text = reinterpret_cast<std::uintptr_t>(c.text.data());
  const auto raw = reinterpret_cast<std::uintptr_t>(c.raw.data());
  if (raw < text || raw + c.raw.size() > text + c.text.size()) return std::nullopt;
  return raw - text;
}

// Copies the heading text with every non-overlapping occurrence of the markup, searched
// from the left, written as the anchor. The anchor is built in the output at its first
// occurrence and copied from there for the others, while the output still holds it.
//
// A heading's markup is its last link or hashtag, so only the text before it need be
// searched: the text after it is words, which hold no "[" or "#" to begin an occurrence,
// and an occurrence that began before it and ran into it would put a "[" or "#" of the
// markup on a byte of the text that stands after a "]" or inside a run of words. Where the
// markup is the text's only link or hashtag, nothing need be searched at all.
//
// Kept out of the converter's loop, which would otherwise keep its own writer in memory for
// this function's sake, where most items are written by `put_single_anchor`.
[[gnu::noinline]] Writer append_every_anchor(Writer out, const ItemParts& c,
                                             std::optional<std::size_t> own) {
  const std::string_view searched = !own            ? c.text
                                    : c.only_markup ? std::string_view()
                                                    : c.text.substr(0, *own);
  std::size_t from = 0;
  std::size_t anchor_at = 0;
  std::size_t anchor_size = 0;
  const auto anchor = [&](std::size_t at) {
    out.append_input(c.text.substr(from, at - from));
    if (anchor_size == 0 || !out.append_again(anchor_at, anchor_size)) {
      anchor_at = out.size();
      append_anchor(out, c);
      anchor_size = out.size() - anchor_at;
    }
    from = at + c.raw.size();
  };
  for (auto at = searched.find(c.raw); at != std::string_view::npos;
       at = searched.find(c.raw, from)) {
    anchor(at);
  }
  if (own) anchor(*own);
  out.append_input(c.text.substr(from));
  return out;
}

// Whether the markup at `own` occurs nowhere else in the text. Only the text before it need
// be searched (see `append_every_anchor`), and nothing where it is the only link or hashtag;
// a heading with others seldom repeats the last, and is then written as one with none.
bool occurs_once(const ItemParts& c, std::size_t own) {
  return c.only_markup || c.text.substr(0, own).find(c.raw) == std::string_view::npos;
}

}  // namespace

Writer append_anchored(Writer out, const ItemParts& c) {
  const std::optional<std::size_t> own = own_place(c);
  if (own && single_anchor_fits(out, c) && occurs_once(c, *own)) {
    put_single_anchor(out, c, *own);
    return out;
  }
  return append_every_anchor(out, c, own);
}

}  // namespace tamsel
