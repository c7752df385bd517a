// The site's feed, feed.xml (Atom, RFC 4287): the notes changed most recently, newest first,
// each by its address under the site's base URL. Without a base URL there is none, as Atom
// needs absolute addresses.
#include <algorithm>

#include "convert/dates.hpp"
#include "convert/page.hpp"
#include "io/names.hpp"
#include "own_pages.hpp"
#include "site_state.hpp"
#include "site_url.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view feed_name = "feed.xml";
// As many as a reader shows of a feed; a feed of every note would be as large as the index.
constexpr std::size_t feed_notes = 50;
// A note's headings the entry's summary gives, at most.
constexpr std::size_t summary_headings = 8;

// The notes the feed lists: the newest by their dates, of two of a date the one whose page
// comes first.
std::vector<RecordedEntry> newest(const SiteState& site) {
  // The newest so far, in a heap whose top is the one to go first, as a site may hold a
  // million notes and the feed lists 50: each note's date read once; the entries come in
  // their outputs' order, which breaks a tie.
  struct Dated {
    std::int64_t date;
    std::size_t order;
    RecordedEntry entry;
    bool operator<(const Dated& other) const {  // newer first
      return date != other.date ? date > other.date : order < other.order;
    }
  };
  std::vector<Dated> kept;
  std::size_t order = 0;
  for (const RecordedEntry entry : site.entries) {
    if (!listed_note(site, entry)) continue;
    kept.push_back({entry.facts().shown_date(), order++, entry});
    std::push_heap(kept.begin(), kept.end());
    if (kept.size() > feed_notes) {
      std::pop_heap(kept.begin(), kept.end());
      kept.pop_back();
    }
  }
  std::sort_heap(kept.begin(), kept.end());
  std::vector<RecordedEntry> notes;
  for (const Dated& each : kept) notes.push_back(each.entry);
  return notes;
}

// The summary of a note: its first headings, as words.
std::string summary_of(RecordedEntry entry) {
  std::string summary;
  std::size_t taken = 0;
  for (const std::string_view heading : entry.facts().headings()) {
    if (heading.empty()) continue;
    if (taken++ == summary_headings) break;
    if (!summary.empty()) summary += " \xC2\xB7 ";
    summary += heading;
  }
  return summary;
}

void append_element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  append_xml_text(out, text);
  out += "</";
  out += name;
  out += ">\n";
}

class Feed final : public OwnKind {
 public:
  std::string_view ending() const override { return ".xml"; }

  void names(const SiteState& site,
             std::vector<std::pair<std::string, std::string>>& named) const override {
    if (!site.site.base_url.empty()) named.emplace_back(feed_name, "the feed (--base-url)");
  }

  // The feed is made of the site's address and title and of what it shows of each note.
  // Without a base URL, a site's first build with an index says why it has no feed: said
  // once, and not on every build after.
  void plan(const SiteState& site, const Digest& base, std::vector<OwnPage>& pages) const override {
    if (site.site.base_url.empty()) {
      if (!site.map.index.empty() && !site.last && !site.site.again) {
        write_to_stderr(
            "tamsel: note: no feed.xml or sitemap.xml, which need the address the site is "
            "served from: give it with --base-url URL or base-url in [site]\n");
      }
      return;
    }
    OwnPage feed{std::string(feed_name), site_title(site), base, 0};
    feed.digest.add(site.site.base_url).add(feed.title);
    for (const RecordedEntry entry : newest(site)) {
      feed.digest.add(entry.output()).add(entry.title()).add(summary_of(entry));
      feed.digest.add(static_cast<std::uint64_t>(entry.facts().shown_date()));
    }
    pages.push_back(std::move(feed));
  }

  OwnWriter writer(const SiteState& site, const std::vector<const OwnPage*>&) const override {
    return [&site](const OwnPage& page, Sink& out) {
      const std::string& base = site.site.base_url;
      const std::vector<RecordedEntry> notes = newest(site);
      const std::string home = page_url(base, site.map.index.empty() ? "" : site.map.index);
      std::string text(xml_head);
      text += "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
      append_element(text, "title", page.title);
      append_element(text, "id", page_url(base, page.name));
      text += "<link rel=\"self\" type=\"application/atom+xml\" href=\"";
      append_xml_text(text, page_url(base, page.name));
      text += "\"/>\n<link rel=\"alternate\" type=\"text/html\" href=\"";
      append_xml_text(text, site.map.index.empty() ? base : home);
      text += "\"/>\n";
      // Of a feed of no note, the epoch: Atom must say when a feed was updated.
      append_element(text, "updated",
                     date_time_utc(notes.empty() ? 0 : notes.front().facts().shown_date()));
      text += "<author><name>";
      append_xml_text(text, page.title);
      text += "</name></author>\n<generator>tamsel</generator>\n";
      for (const RecordedEntry entry : notes) {
        const std::string url = page_url(base, entry.output());
        text += "<entry>\n";
        append_element(text, "title", entry.title());
        append_element(text, "id", url);
        text += "<link rel=\"alternate\" type=\"text/html\" href=\"";
        append_xml_text(text, url);
        text += "\"/>\n";
        append_element(text, "updated", date_time_utc(entry.facts().shown_date()));
        if (const std::string summary = summary_of(entry); !summary.empty()) {
          append_element(text, "summary", summary);
        }
        text += "</entry>\n";
      }
      text += "</feed>\n";
      out.write(text);
    };
  }
};

}  // namespace

const OwnKind& feed_kind() {
  static const Feed kind;
  return kind;
}

}  // namespace tamsel::cli
