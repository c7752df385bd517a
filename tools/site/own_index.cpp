// The site's own index (--index): every note by title within its folder, index.html, or
// sitemap.html where a note is the site's home page.
#include "convert/dates.hpp"
#include "index.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"
#include "own_pages.hpp"
#include "site_state.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

class Index final : public OwnKind {
 public:
  std::string_view ending() const override { return ".html"; }

  void names(const SiteState& site,
             std::vector<std::pair<std::string, std::string>>& named) const override {
    if (!site.map.index.empty()) named.emplace_back(site.map.index, "the index (--index)");
  }

  // The index is made of its title and each note's page, title and number of items.
  void plan(const SiteState& site, const Digest& base, std::vector<OwnPage>& pages) const override {
    if (site.map.index.empty()) return;
    OwnPage index{site.map.index, site_title(site), base, 0};
    index.digest.add(index.title);
    for (const RecordedEntry entry : site.entries) {
      if (listed_note(site, entry)) {
        // Its date by the day, as the index shows it: saving a note does not write the
        // index again, but on the first save of a day.
        index.digest.add(entry.output()).add(entry.title()).add(entry.facts().items());
        index.digest.add(static_cast<std::uint64_t>(day_of(entry.facts().shown_date())));
      }
    }
    pages.push_back(std::move(index));
  }

  OwnWriter writer(const SiteState& site, const std::vector<const OwnPage*>&) const override {
    return [&site](const OwnPage& page, Sink& out) {
      write_own_page(site, out, page.name, page.title, [&](Sink& body) {
        write_index_list(body, page.name, site.entries,
                         [&](RecordedEntry entry) { return listed_note(site, entry); });
      });
    };
  }
};

}  // namespace

const OwnKind& index_kind() {
  static const Index kind;
  return kind;
}

}  // namespace tamsel::cli
