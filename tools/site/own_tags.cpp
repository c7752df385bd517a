// The site's own pages of its tags: a page for each tag, listing the headings that hold it by
// note, and the list of the tags, tags/index.html.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "links.hpp"
#include "own_pages.hpp"
#include "pages.hpp"
#include "site_state.hpp"

namespace tamsel::cli {
namespace {

class TagPages final : public OwnKind {
 public:
  std::string_view ending() const override { return ".html"; }

  void names(const SiteState& site,
             std::vector<std::pair<std::string, std::string>>& named) const override {
    for (const auto& [tag, file] : site.tag_files)
      named.emplace_back(file, "the page of the tag #" + tag);
  }

  // A tag's page is made of the headings that hold it, each with its note's page and title.
  void plan(const SiteState& site, const Digest& base, std::vector<OwnPage>& pages) const override {
    std::map<std::string_view, std::size_t> by_tag;  // its place in `pages`
    const std::size_t first = pages.size();
    for (const auto& [tag, file] : site.tag_files) {
      by_tag.emplace(tag, pages.size() - first);
      pages.push_back({file, tag, base, by_tag.size() - 1});
    }
    for (const Note& note : site.notes) {
      if (!note.head || note.left_out) continue;
      for (const FactsView::Tagged& heading : note.head.facts().tagged()) {
        for (const std::string_view tag : heading.tags) {
          pages[first + by_tag.at(tag)]
              .digest.add(note.head.output())
              .add(note.head.title())
              .add(heading.text);
        }
      }
    }
  }

  // The headings of the tag pages to make, from one pass over the notes, by where they are
  // (8 bytes a heading): a page's list is copied out of them as it is written, one page at a
  // time, as a first run makes every tag's page.
  OwnWriter writer(const SiteState& site, const std::vector<const OwnPage*>& made) const override {
    struct Held {
      std::uint32_t note;     // in `notes`
      std::uint32_t heading;  // of its tagged headings
    };
    auto tagged = std::make_shared<std::map<std::string_view, std::vector<Held>>>();
    for (const OwnPage* page : made) (*tagged)[page->title];
    if (!tagged->empty()) {
      for (std::size_t n = 0; n < site.notes.size(); ++n) {
        if (!site.notes[n].head || site.notes[n].left_out) continue;
        std::uint32_t k = 0;
        for (const FactsView::Tagged& heading : site.notes[n].head.facts().tagged()) {
          for (const std::string_view tag : heading.tags) {
            if (const auto at = tagged->find(tag); at != tagged->end())
              at->second.push_back({static_cast<std::uint32_t>(n), k});
          }
          ++k;
        }
      }
    }
    return [&site, tagged](const OwnPage& page, Sink& out) {
      std::vector<TaggedNote> notes;
      const auto node = tagged->extract(page.title);
      for (const Held& held : node.mapped()) {
        const Note& note = site.notes[held.note];
        if (notes.empty() || notes.back().page.output != note.head.output()) {
          notes.push_back({{std::string(note.head.output()), std::string(note.head.title())}, {}});
        }
        auto heading = note.head.facts().tagged().begin();
        for (std::uint32_t k = 0; k < held.heading; ++k) ++heading;
        notes.back().headings.emplace_back((*heading).text);
      }
      write_own_page(site, out, page.name, "#" + page.title,
                     [&](Sink& body) { body.write(tag_list(page.name, std::move(notes))); });
    };
  }
};

class TagsIndex final : public OwnKind {
 public:
  std::string_view ending() const override { return ".html"; }

  void names(const SiteState& site,
             std::vector<std::pair<std::string, std::string>>& named) const override {
    if (!site.map.tags.empty()) named.emplace_back(site.map.tags, "the index of the tags");
  }

  // The list of the tags is made of each tag's name, page and number of headings.
  void plan(const SiteState& site, const Digest& base, std::vector<OwnPage>& pages) const override {
    if (site.map.tags.empty()) return;
    OwnPage index{site.map.tags, "", base, 0};
    std::size_t i = 0;
    for (const auto& [tag, file] : site.tag_files) {
      const TagHolders& held = site.tag_holders[i++];
      index.digest.add(tag).add(file).add(held.headings).add(held.notes);
    }
    pages.push_back(std::move(index));
  }

  OwnWriter writer(const SiteState& site, const std::vector<const OwnPage*>&) const override {
    return [&site](const OwnPage& page, Sink& out) {
      std::vector<TagCount> counts;
      std::size_t i = 0;
      for (const auto& [tag, file] : site.tag_files) {
        counts.push_back({tag, file, site.tag_holders[i++]});
      }
      write_own_page(site, out, page.name, "Tags",
                     [&](Sink& body) { body.write(tag_index_list(page.name, std::move(counts))); });
    };
  }
};

}  // namespace

const OwnKind& tag_pages_kind() {
  static const TagPages kind;
  return kind;
}

const OwnKind& tags_index_kind() {
  static const TagsIndex kind;
  return kind;
}

}  // namespace tamsel::cli
