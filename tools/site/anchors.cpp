#include "anchors.hpp"

#include <algorithm>

#include "convert/page.hpp"

namespace tamsel::cli {
namespace {

// The converter's markup that this changes: where an item begins (heading text holds no
// "<"), and the address of its anchor, always single-quoted.
constexpr std::string_view item_opening = "<li>";
constexpr std::string_view anchor_opening = "<a href='";
constexpr std::string_view anchor_closing = "</a>";

// A page whose outline makes no item says so, where the converter writes an empty list.
constexpr std::string_view no_item =
    "<p class=\"empty\">No heading of this note makes an item.</p>";

}  // namespace

std::string_view SiteFragment::lines(std::string_view lines, std::string& kept) {
  lines = kept_.keep(lines, kept);
  reader_.read(lines, &anchors_);
  return lines;
}

void SiteFragment::write(std::string_view bytes) {
  held_.append(bytes);
  // Until the first item is read, all the converter writes is its list's opening, which an
  // outline with no item does without.
  if (reader_.items() != 0) pass_on();
}

void SiteFragment::pass_on() {
  const std::string_view text = held_;
  std::size_t written = 0;  // of `text`, written on
  std::size_t at = 0;
  std::size_t keep = text.size();  // where the markup not yet whole begins
  for (at = text.find('<', at); at != std::string_view::npos; at = text.find('<', at)) {
    const auto rest = text.substr(at);
    if (rest.size() < anchor_opening.size() &&
        (anchor_opening.starts_with(rest) || item_opening.starts_with(rest))) {
      keep = at;
      break;
    }
    if (rest.starts_with(item_opening)) {
      place_ = {};
      if (next_ < anchors_.size() && anchors_[next_].kind != ItemAnchor::none) {
        place_ = link_(anchors_[next_]);
      }
      ++next_;
      at += item_opening.size();
    } else if (rest.starts_with(anchor_opening)) {
      const auto address = at + anchor_opening.size();
      const auto end = text.find('\'', address);
      // An anchor made text waits for its closing tag, which goes with its opening one.
      const auto close = place_.kind == AnchorPlace::text && end != std::string_view::npos
                             ? text.find(anchor_closing, end)
                             : end;
      if (close == std::string_view::npos) {
        keep = at;
        break;
      }
      if (place_.kind == AnchorPlace::lead) {
        out_.write(text.substr(written, address - written));
        out_.write(place_.href);
        written = end;
      } else if (place_.kind == AnchorPlace::text) {
        out_.write(text.substr(written, at - written));
        const auto words = end + 2;  // past "'>"
        out_.write(text.substr(words, close - words));
        written = close + anchor_closing.size();
      }
      at = std::max(end, written);
    } else {
      ++at;
    }
  }
  out_.write(text.substr(written, keep - written));
  held_.erase(0, keep);
  // The items written on are forgotten, so that what is held does not grow with the outline.
  if (next_ == anchors_.size() || next_ > 4096) {
    anchors_.erase(anchors_.begin(), anchors_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
  }
}

void SiteFragment::finish() {
  if (reader_.items() == 0) {
    out_.write(no_item);
  } else {
    pass_on();
    out_.write(held_);
  }
  held_.clear();
}

std::string SiteFragment::closing() const {
  const auto& date = reader_.date();
  return date ? date_line(*date, "Dated") : date_line(reader_.changed(last_, modified_), "Changed");
}

}  // namespace tamsel::cli
