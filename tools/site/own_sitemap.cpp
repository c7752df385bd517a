// The site's sitemap, sitemap.xml (the sitemaps.org protocol): the address of every page of
// the site under its base URL, each note's with the day its note changed. A sitemap holds at
// most 50,000 addresses: a larger site's sitemap.xml is an index of sitemap-1.xml,
// sitemap-2.xml and on, each of 50,000 in the order of their pages' names. Without a base
// URL there is none, as a sitemap needs absolute addresses.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "convert/dates.hpp"
#include "convert/page.hpp"
#include "own_pages.hpp"
#include "site_state.hpp"
#include "site_url.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view sitemap_name = "sitemap.xml";
constexpr std::size_t most_per_file = 50'000;  // as the protocol allows a file

// Every page of the site, by name: the notes' and the site's own pages (its HTML ones). A
// page is held in four bytes, as a site of a million notes lists a million pages at once: a
// number under the count of the record's entries is a note's entry there, and one above it a
// name of `own`.
struct Listing {
  std::span<const RecordedEntry> notes;  // this run's record, as the site's own pages see it
  std::vector<std::string> own;
  std::vector<std::uint32_t> pages;

  std::string_view output(std::uint32_t page) const {
    return page < notes.size() ? notes[page].output() : own[page - notes.size()];
  }
  // The day its note changed; none for a page of the site's own.
  std::optional<std::int64_t> day(std::uint32_t page) const {
    if (page >= notes.size()) return std::nullopt;
    return day_of(notes[page].facts().shown_date());
  }
};

Listing pages_of(const SiteState& site) {
  Listing listing{{site.entries.begin(), site.entries.end()}, own_page_names(site), {}};
  std::vector<std::uint32_t>& pages = listing.pages;
  pages.reserve(listing.notes.size() + listing.own.size());
  for (std::size_t i = 0; i < listing.notes.size(); ++i) {
    if (listed_note(site, listing.notes[i])) pages.push_back(static_cast<std::uint32_t>(i));
  }
  std::size_t own_count = 0;
  for (std::size_t i = 0; i < listing.own.size(); ++i) {
    if (listing.own[i].ends_with(".html")) {
      pages.push_back(static_cast<std::uint32_t>(listing.notes.size() + i));
      ++own_count;
    }
  }
  // The notes' come in their outputs' order, as the record holds them: only the own pages'
  // are sorted, and merged in.
  const auto own_first = pages.begin() + static_cast<std::ptrdiff_t>(pages.size() - own_count);
  const auto by_name = [&](std::uint32_t a, std::uint32_t b) {
    return listing.output(a) < listing.output(b);
  };
  if (!std::is_sorted(pages.begin(), own_first, by_name))
    std::sort(pages.begin(), own_first, by_name);
  std::sort(own_first, pages.end(), by_name);
  std::inplace_merge(pages.begin(), own_first, pages.end(), by_name);
  return listing;
}

std::string piece_name(std::size_t piece) {
  return "sitemap-" + std::to_string(piece + 1) + ".xml";
}

std::size_t pieces_of(std::size_t pages) {
  return pages <= most_per_file ? 0 : (pages + most_per_file - 1) / most_per_file;
}

// The pages that piece `piece` lists, of `pages`: all of them where there is no index.
std::span<const std::uint32_t> piece_of(const std::vector<std::uint32_t>& pages,
                                        std::size_t piece) {
  if (pieces_of(pages.size()) == 0) return pages;
  const std::size_t first = piece * most_per_file;
  return std::span(pages).subspan(first, std::min(most_per_file, pages.size() - first));
}

void append_url(std::string& out, std::string_view base, const Listing& listing,
                std::uint32_t page) {
  out += "<url><loc>";
  append_xml_text(out, page_url(base, listing.output(page)));
  out += "</loc>";
  if (const auto day = listing.day(page)) out += "<lastmod>" + day_utc(*day * 86400) + "</lastmod>";
  out += "</url>\n";
}

class Sitemap final : public OwnKind {
 public:
  std::string_view ending() const override { return ".xml"; }

  // Its pieces' names, as many as the site's notes and own pages would fill, at most.
  void names(const SiteState& site,
             std::vector<std::pair<std::string, std::string>>& named) const override {
    if (site.site.base_url.empty()) return;
    named.emplace_back(sitemap_name, "the sitemap (--base-url)");
    const std::size_t pieces = pieces_of(site.notes.size() + site.tag_files.size() + 3);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      named.emplace_back(piece_name(piece), "a part of the sitemap (--base-url)");
    }
  }

  // Each file is made of the site's address and what it lists: the pages' names and days,
  // or for the index, its pieces' names.
  void plan(const SiteState& site, const Digest& base, std::vector<OwnPage>& pages) const override {
    if (site.site.base_url.empty()) return;
    const Listing listing = pages_of(site);
    const std::vector<std::uint32_t>& listed = listing.pages;
    const std::size_t pieces = pieces_of(listed.size());
    OwnPage index{std::string(sitemap_name), "sitemap", base, pieces};
    index.digest.add(site.site.base_url).add(pieces);
    for (std::size_t piece = 0; piece < std::max<std::size_t>(pieces, 1); ++piece) {
      OwnPage file{piece_name(piece), "sitemap", base, piece};
      file.digest.add(site.site.base_url);
      for (const std::uint32_t page : piece_of(listed, piece)) {
        const auto day = listing.day(page);
        file.digest.add(listing.output(page)).add(day ? static_cast<std::uint64_t>(*day + 1) : 0);
      }
      if (pieces == 0) {
        index.digest = file.digest;
      } else {
        pages.push_back(std::move(file));
      }
    }
    pages.push_back(std::move(index));
  }

  OwnWriter writer(const SiteState& site, const std::vector<const OwnPage*>& made) const override {
    auto listing = std::make_shared<Listing>();
    if (!made.empty()) *listing = pages_of(site);
    return [&site, listing](const OwnPage& page, Sink& out) {
      const std::vector<std::uint32_t>* listed = &listing->pages;
      const std::string& base = site.site.base_url;
      const std::size_t pieces = pieces_of(listed->size());
      std::string text(xml_head);
      if (page.name == sitemap_name && pieces != 0) {
        text += "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
        for (std::size_t piece = 0; piece < pieces; ++piece) {
          text += "<sitemap><loc>";
          append_xml_text(text, page_url(base, piece_name(piece)));
          text += "</loc></sitemap>\n";
        }
        text += "</sitemapindex>\n";
        out.write(text);
        return;
      }
      text += "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
      for (const std::uint32_t each : piece_of(*listed, pieces == 0 ? 0 : page.item)) {
        append_url(text, base, *listing, each);
        if (text.size() >= std::size_t{1} << 16) {
          out.write(text);
          text.clear();
        }
      }
      text += "</urlset>\n";
      out.write(text);
    };
  }
};

}  // namespace

const OwnKind& sitemap_kind() {
  static const Sitemap kind;
  return kind;
}

}  // namespace tamsel::cli
