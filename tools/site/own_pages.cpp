#include "own_pages.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "convert/page.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"
#include "site_state.hpp"
#include "text.hpp"

namespace tamsel::cli {

// The kinds, each defined in its own file.
const OwnKind& tag_pages_kind();
const OwnKind& tags_index_kind();
const OwnKind& index_kind();
const OwnKind& feed_kind();
const OwnKind& search_kind();
const OwnKind& redirects_kind();
const OwnKind& sitemap_kind();

const std::vector<const OwnKind*>& own_kinds() {
  // The search comes last: what its plan makes (every word's notes) is held until its pages
  // are written, and so is held alone.
  static const std::vector<const OwnKind*> kinds{
      &tag_pages_kind(), &tags_index_kind(), &index_kind(), &feed_kind(),
      &redirects_kind(), &sitemap_kind(),    &search_kind()};
  return kinds;
}

std::string site_title(const SiteState& site) {
  if (!site.page.title.empty()) return site.page.title;
  std::string folder;
  try {
    folder = absolute_path(site.site.output_dir);
  } catch (const FileError&) {
    folder = site.site.output_dir;
  }
  return valid_utf8(name_of(folder));
}

bool listed_note(const SiteState& site, RecordedEntry entry) {
  return !entry.input().empty() && !entry.facts().copied() &&
         !site.unlisted.contains(entry.output());
}

void append_xml_text(std::string& out, std::string_view text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool control = byte < 0x20 && byte != '\t' && byte != '\n';
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    const bool nonchar = byte == 0xEF && text.substr(at + 1, 1) == "\xBF" && at + 2 < text.size() &&
                         (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
    if (control || nonchar) {
      kept += "\xEF\xBF\xBD";
      at += control ? 1 : 3;
    } else {
      kept += text[at++];
    }
  }
  append_html_escaped(out, kept);
}

std::vector<std::string> own_page_names(const SiteState& site) {
  std::vector<std::pair<std::string, std::string>> named;
  for (const OwnKind* kind : own_kinds()) kind->names(site, named);
  std::vector<std::string> names;
  names.reserve(named.size());
  for (auto& [name, what] : named) names.push_back(std::move(name));
  return names;
}

void write_own_page(const SiteState& site, Sink& out, std::string_view name, std::string_view title,
                    const std::function<void(Sink&)>& body) {
  out.write(page_head(title, "", site.page.css_url, true, page_header(name, site.map, false)));
  body(out);
  out.write(page_tail());
}

namespace {

// A page planned, with its kind.
struct Planned {
  OwnPage page;
  const OwnKind* kind;
  bool make = true;
};

// The place of `kind` in `own_kinds()`.
std::size_t kind_place(const OwnKind* kind) {
  return static_cast<std::size_t>(std::find(own_kinds().begin(), own_kinds().end(), kind) -
                                  own_kinds().begin());
}

// Whether the last record has `page` as it would be made, at the file still there that it
// stamped: then it is left as it is, and its entry handed on.
std::optional<RecordedEntry> as_recorded(const SiteState& site, const OwnPage& page) {
  if (!site.trusted) return std::nullopt;
  const RecordedEntry entry = site.last->entries.find(page.name);
  if (!entry || !entry.input().empty() || entry.digest() != page.digest.value() ||
      entry.title() != page.title) {
    return std::nullopt;
  }
  struct stat info{};
  if (::lstat(site.path_of(page.name).c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      stamp_from(info) != entry.output_stamp()) {
    return std::nullopt;
  }
  return entry;
}

// Writes the pages `batch` of `made`, put in place together, and adds the entries of those
// in place to `pages`. Returns whether none failed, each failure reported.
bool write_batch(SiteState& site, const std::vector<Planned*>& batch,
                 const std::vector<OwnWriter>& writers, RecordBook& pages) {
  std::vector<std::optional<Replacement>> files(batch.size());
  std::vector<std::string> errors(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    try {
      files[i].emplace(site.page_at(batch[i]->page.name));
      writers[kind_place(batch[i]->kind)](batch[i]->page, *files[i]);
      files[i]->close();
    } catch (const FileError& e) {
      errors[i] = e.what();
    }
  }
  std::vector<Replacement*> written;
  std::vector<std::size_t> written_at;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (errors[i].empty() && !files[i]->unchanged()) {
      written.push_back(&*files[i]);
      written_at.push_back(i);
    }
  }
  const auto failed = commit_together(written);
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (!failed[k].empty()) errors[written_at[k]] = failed[k];
  }
  bool ok = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const OwnPage& page = batch[i]->page;
    try {
      if (!errors[i].empty()) throw FileError(errors[i]);
      if (!files[i]->unchanged() && !search_data(page.name)) site.mark_written(page.name);
      if (const auto stamp = files[i]->stamp()) {
        RecordEntry entry;
        entry.output_stamp = *stamp;
        entry.title = page.title;
        entry.digest = page.digest.value();
        pages.add(page.name, entry);
      }
    } catch (const FileError& e) {
      report_error(e.what());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool write_own_pages(SiteState& site) {
  Digest base;
  base.add(site.map.home).add(site.map.index).add(site.map.tags).add(site.page.css_url);
  std::vector<Planned> planned;
  for (const OwnKind* kind : own_kinds()) {
    std::vector<OwnPage> pages;
    kind->plan(site, base, pages);
    for (OwnPage& page : pages) planned.push_back({std::move(page), kind});
  }
  // The entries of the pages, added to this run's record once they are all made, as the
  // index is made from it.
  RecordBook pages;
  for (Planned& each : planned) {
    if (const auto entry = as_recorded(site, each.page)) {
      each.make = false;
      pages.add(*entry);
    }
  }
  // Each kind's pages to make, in the plan's order, which keeps a kind's pages together.
  std::vector<std::vector<const OwnPage*>> to_make(own_kinds().size());
  std::vector<Planned*> made;
  for (Planned& each : planned) {
    if (!each.make) continue;
    to_make[kind_place(each.kind)].push_back(&each.page);
    made.push_back(&each);
  }
  // Each kind's writer, made when its first page comes and let go of after its last: a
  // writer may hold a list of every page (the sitemap's) or every word (the search's), and
  // one kind's at a time is held. A kind with nothing to make is asked for its writer too,
  // and lets go of what its plan kept for it.
  std::vector<OwnWriter> writers(own_kinds().size());
  for (std::size_t k = 0; k < own_kinds().size(); ++k) {
    if (to_make[k].empty()) own_kinds()[k]->writer(site, {});
  }
  // Written a batch at a time, each put in place together; each page made as it is written,
  // and let go of then: a tag that every note has, or the index, is as large as the tree's
  // list of its notes, and is held alone.
  constexpr std::size_t batch_size = 256;
  bool ok = true;
  for (std::size_t first = 0; first < made.size(); first += batch_size) {
    const std::size_t end = std::min(made.size(), first + batch_size);
    for (std::size_t i = first; i < end; ++i) {
      const std::size_t k = kind_place(made[i]->kind);
      if (!writers[k]) writers[k] = made[i]->kind->writer(site, to_make[k]);
    }
    ok &= write_batch(site,
                      {made.begin() + static_cast<std::ptrdiff_t>(first),
                       made.begin() + static_cast<std::ptrdiff_t>(end)},
                      writers, pages);
    for (std::size_t k = 0; k < own_kinds().size(); ++k) {
      if (writers[k] && (end == made.size() || kind_place(made[end]->kind) != k)) writers[k] = {};
    }
  }
  site.entries.add(std::move(pages));
  site.entries.seal();
  return ok;
}

}  // namespace tamsel::cli
