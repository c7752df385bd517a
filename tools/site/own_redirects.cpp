// The pages a renamed note leaves in its old page's place: a short page that sends a browser
// on to the new one (a refresh of no delay, and a link), so that an address from outside the
// site still leads to the note. A redirect is kept while its note's page is a page of the
// site: a note renamed again leads its old pages to its newest one; one whose note is gone,
// or whose place a note's page takes, goes; --delete-redirects removes them all. The record
// keeps each with the title "redirect to " and the page it leads to.
#include "convert/page.hpp"
#include "links.hpp"
#include "own_pages.hpp"
#include "site_state.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view recorded_as = "redirect to ";

// The pages that lead elsewhere, by their places: those the last run recorded, led on to
// where their notes are now, and this run's renames; each leading to a note's page of this
// run.
std::map<std::string, std::string, std::less<>> redirects(const SiteState& site) {
  std::map<std::string, std::string, std::less<>> found;
  if (site.site.delete_redirects) return found;
  if (site.last) {
    for (const RecordedEntry entry : site.last->entries) {
      if (entry.input().empty() && entry.title().starts_with(recorded_as)) {
        found.emplace(entry.output(), entry.title().substr(recorded_as.size()));
      }
    }
  }
  for (auto& [from, to] : found) {
    if (const auto at = site.renamed.find(to); at != site.renamed.end()) to = at->second;
  }
  for (const auto& [from, to] : site.renamed) found.insert_or_assign(from, to);
  std::erase_if(found, [&](const auto& redirect) {
    const RecordedEntry to = site.entries.find(redirect.second);
    return !to || !listed_note(site, to) || site.entries.contains(redirect.first) ||
           site.written_by_input(redirect.first);
  });
  return found;
}

class Redirects final : public OwnKind {
 public:
  std::string_view ending() const override { return ".html"; }

  // None is named to be kept from a note: a note's page takes a redirect's place.
  void names(const SiteState&, std::vector<std::pair<std::string, std::string>>&) const override {}

  // A redirect is made of the page it leads to and that page's title.
  void plan(const SiteState& site, const Digest& base, std::vector<OwnPage>& pages) const override {
    std::size_t item = 0;
    for (const auto& [from, to] : redirects(site)) {
      OwnPage page{from, std::string(recorded_as) + to, base, item++};
      page.digest.add(to).add(site.entries.find(to).title());
      pages.push_back(std::move(page));
    }
  }

  OwnWriter writer(const SiteState& site, const std::vector<const OwnPage*>&) const override {
    return [&site](const OwnPage& page, Sink& out) {
      const std::string_view to = std::string_view(page.title).substr(recorded_as.size());
      std::string link;
      append_html_escaped(link, relative_link(page.name, to));
      std::string title;
      append_html_escaped(title, site.entries.find(to).title());
      out.write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n" +
                std::string(generator_mark) + "\n<meta http-equiv=\"refresh\" content=\"0; url=" +
                link + "\">\n<link rel=\"canonical\" href=\"" + link + "\">\n<title>" + title +
                "</title>\n</head>\n<body>\n<p>This note has moved: <a href=\"" + link + "\">" +
                title + "</a>.</p>\n</body>\n</html>\n");
    };
  }
};

}  // namespace

const OwnKind& redirects_kind() {
  static const Redirects kind;
  return kind;
}

}  // namespace tamsel::cli
