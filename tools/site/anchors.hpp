// A site page's outline on its way to the page: each anchor the converter wrote for a link to
// a note of the site, or for a hashtag, made to lead to that note's page or the tag's page,
// every other byte as the converter wrote it; and an outline with no item said to be one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.hpp"
#include "headings.hpp"

namespace tamsel::cli {

// Where the anchor of an item leads in the site, relative to the page: nothing where it keeps
// the converter's address.
using AnchorLink = std::function<std::optional<std::string>(const ItemAnchor&)>;

class SiteFragment final : public FragmentFilter {
 public:
  SiteFragment(Sink& out, AnchorLink link) : out_(out), link_(std::move(link)) {}

  void lines(std::string_view lines) override { reader_.read(lines, &anchors_); }
  void write(std::string_view bytes) override;
  void finish() override;

  // What the headings said, once the outline is read.
  NoteFacts take_facts() const { return reader_.take(); }

 private:
  // Writes on what `held_` holds up to the first byte that may begin markup not yet whole.
  void pass_on();

  Sink& out_;
  AnchorLink link_;
  HeadingReader reader_;
  std::vector<ItemAnchor> anchors_;  // of the items read but not yet written on
  std::size_t next_ = 0;             // in `anchors_`: the item the next "<li>" opens
  std::optional<std::string> href_;  // where the anchors of the item being written lead
  std::string held_;                 // written to this, not yet on
};

}  // namespace tamsel::cli
