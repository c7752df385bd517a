// The site's own pages: the pages a site writes that no note is written from (the index, the
// list of tags, a page for each tag), in one registry of their kinds. Everything that must
// know them reads the registry: the check that no note's page takes the place of one, the
// removal of those a run before this one wrote and this one has not, the endings a record
// may name, and the writing. Each page has a digest of what it is made of, which the record
// keeps, so that a page whose makings are as they were is not made again.
//
// A kind of page is a file that defines an `OwnKind` (own_index.cpp, own_tags.cpp) and one
// line in `own_kinds` (own_pages.cpp): docs/development.md shows the steps.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/digest.hpp"
#include "html/buffer.hpp"
#include "record.hpp"

namespace tamsel::cli {

struct SiteState;

// One page of the site's own, as its kind plans it.
struct OwnPage {
  std::string name;      // below DIR
  std::string title;     // as the record keeps it (the tag's name, the index's title)
  Digest digest;         // of what it is made of
  std::size_t item = 0;  // which of its kind's pages it is, for its kind's writer
};

// What writes the pages of a kind that are to be made, one at a time, each whole.
using OwnWriter = std::function<void(const OwnPage& page, Sink& out)>;

class OwnKind {
 public:
  virtual ~OwnKind() = default;

  // The ending of its files' names, which a record must accept (record_text.hpp).
  virtual std::string_view ending() const = 0;

  // Its pages in the linked site `site`, by name, each with what it is as a message names it
  // ("the index (--index)"): no note's page may take the place of one.
  virtual void names(const SiteState& site,
                     std::vector<std::pair<std::string, std::string>>& named) const = 0;

  // Its pages, each with its digest, `base` having what every page of the site's own is made
  // of already; once the notes' pages are written and this run's record holds them.
  virtual void plan(const SiteState& site, const Digest& base,
                    std::vector<OwnPage>& pages) const = 0;

  // The writer of those of `pages` (its own, as planned) that are to be made, which may hold
  // what they share, made once for them all; asked for once a run, after every kind's plan,
  // when the first of them is to be written (with none where none is), and let go of after
  // the last, before the next kind's is asked for.
  virtual OwnWriter writer(const SiteState& site,
                           const std::vector<const OwnPage*>& made) const = 0;
};

// The kinds, in the order their pages are written.
const std::vector<const OwnKind*>& own_kinds();

// What the site is called, by its index, its feed and its search: --title, or the name of DIR.
std::string site_title(const SiteState& site);

// Whether the entry `entry` of this run's record is of a note's page that the site lists
// (the index, the feed, the sitemap, the search): not a file copied, nor a page kept whose
// note is gone.
bool listed_note(const SiteState& site, RecordedEntry entry);

// Appends `text` (UTF-8) as the text of an XML element or attribute: escaped, and each
// character XML may not hold (C0 controls but tab and LF, U+FFFE, U+FFFF) as U+FFFD.
void append_xml_text(std::string& out, std::string_view text);

// Whether `output` is a file of the search's data, which comes and goes with the notes' words
// and which --watch and the removal of what is stale do not name.
inline bool search_data(std::string_view output) {
  return output.starts_with("search/") && output.ends_with(".js");
}

// The names of all the pages of the site's own that the linked site `site` has.
std::vector<std::string> own_page_names(const SiteState& site);

// Writes `body` as a page of the site's own, `name` below DIR, titled `title`: its head, with
// the header every page has, and its tail.
void write_own_page(const SiteState& site, Sink& out, std::string_view name, std::string_view title,
                    const std::function<void(Sink&)>& body);

// Plans every page of the site's own, leaves those the record says are as they would be
// made, writes the others a batch at a time, and adds the entries of all to this run's
// record. Errors are reported; returns whether there was none.
bool write_own_pages(SiteState& site);

}  // namespace tamsel::cli
