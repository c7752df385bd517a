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

// A page the sitemap lists: its name below DIR, and for a note's, the day it changed.
struct Listed {
  std::string_view output;
  std::optional<std::int64_t> day;
};

// Every page of the site, by name: the notes' and the site's own pages (its HTML ones),
// whose names it holds.
struct Listing {
  std::vector<std::string> own;
  std::vector<Listed> pages;
};

Listing pages_of(const SiteState& site) {
  Listing listing{own_page_names(site), {}};
  const std::vector<std::string>& own = listing.own;
  std::vector<Listed>& pages = listing.pages;
  for (const RecordedEntry entry : site.entries) {
    if (listed_note(site, entry))
      pages.push_back({entry.output(), day_of(entry.facts().shown_date())});
  }
  std::size_t own_count = 0;
  for (const std::string& name : own) {
    if (name.ends_with(".html")) {
      pages.push_back({name, std::nullopt});
      ++own_count;
    }
  }
  // The notes' come in their outputs' order, as the record holds them: only the own pages'
  // are sorted, and merged in.
  const auto own_first = pages.begin() + static_cast<std::ptrdiff_t>(pages.size() - own_count);
  const auto by_name = [](const Listed& a, const Listed& b) { return a.output < b.output; };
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
std::span<const Listed> piece_of(const std::vector<Listed>& pages, std::size_t piece) {
  if (pieces_of(pages.size()) == 0) return pages;
  const std::size_t first = piece * most_per_file;
  return std::span(pages).subspan(first, std::min(most_per_file, pages.size() - first));
}

void append_url(std::string& out, std::string_view base, const Listed& page) {
  out += "<url><loc>";
  append_xml_text(out, page_url(base, page.output));
  out += "</loc>";
  if (page.day) out += "<lastmod>" + day_utc(*page.day * 86400) + "</lastmod>";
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
    const std::vector<Listed>& listed = listing.pages;
    const std::size_t pieces = pieces_of(listed.size());
    OwnPage index{std::string(sitemap_name), "sitemap", base, pieces};
    index.digest.add(site.site.base_url).add(pieces);
    for (std::size_t piece = 0; piece < std::max<std::size_t>(pieces, 1); ++piece) {
      OwnPage file{piece_name(piece), "sitemap", base, piece};
      file.digest.add(site.site.base_url);
      for (const Listed& page : piece_of(listed, piece)) {
        file.digest.add(page.output).add(page.day ? static_cast<std::uint64_t>(*page.day + 1) : 0);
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
      const std::vector<Listed>* listed = &listing->pages;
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
      for (const Listed& each : piece_of(*listed, pieces == 0 ? 0 : page.item)) {
        append_url(text, base, each);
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
