// A site page's outline on its way to the page: the headings left out of the site taken out
// of the lines before they are converted, each anchor the converter wrote for a link to a
// note of the site, or for a hashtag, made to lead to that note's page or the tag's page (or
// to be text alone), every other byte as the converter wrote it; and an outline with no item
// said to be one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.hpp"
#include "note_reader.hpp"
#include "org_lines.hpp"

namespace tamsel::cli {

// What the anchor of an item becomes in the site: it keeps the converter's address, leads
// to `href` (relative to the page), or is its text alone, leading nowhere (a link to a note
// left out of the site, a hashtag within a word).
struct AnchorPlace {
  enum Kind : unsigned char { kept, lead, text } kind = kept;
  std::string href;
};
using AnchorLink = std::function<AnchorPlace(const ItemAnchor&)>;

class SiteFragment final : public FragmentFilter {
 public:
  // The headings tagged with a tag of `excluded` are left out, with their subtrees; the
  // lines kept changed when `last` says, as `NoteReader::take` has it, or at `modified`.
  SiteFragment(Sink& out, AnchorLink link, std::vector<std::string> excluded,
               std::optional<FactsView> last = std::nullopt, std::int64_t modified = 0)
      : out_(out),
        link_(std::move(link)),
        kept_(std::move(excluded)),
        last_(last),
        modified_(modified) {}

  std::string_view lines(std::string_view lines, std::string& kept) override;
  void write(std::string_view bytes) override;
  void finish() override;
  // The date the note says it was written, or when it changed.
  std::string closing() const override;

  // What the headings said, once the outline is read.
  NoteFacts take_facts() const { return reader_.take(last_, modified_); }

 private:
  // Writes on what `held_` holds up to the first byte that may begin markup not yet whole.
  void pass_on();

  Sink& out_;
  AnchorLink link_;
  KeptLines kept_;
  NoteReader reader_;
  std::optional<FactsView> last_;
  std::int64_t modified_;
  std::vector<ItemAnchor> anchors_;  // of the items read but not yet written on
  std::size_t next_ = 0;             // in `anchors_`: the item the next "<li>" opens
  AnchorPlace place_;                // what the anchor of the item being written becomes
  std::string held_;                 // written to this, not yet on
};

}  // namespace tamsel::cli
