// From the survey to the linked site: the notes a run before this one recorded that are
// still notes, the tags and the map of the site's pages, the check that no note's page takes
// the place of one of the site's own, where each link leads and the notes that link to each.
#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_map>

#include "base/table_hash.hpp"
#include "io/each_index.hpp"
#include "io/names.hpp"
#include "links.hpp"
#include "own_pages.hpp"
#include "site.hpp"
#include "site_state.hpp"

namespace tamsel::cli {
namespace {

// The notes a run before this one wrote the pages of, whose inputs are not this run's and
// are not known to be gone, are linked to and listed as this run's are.
void keep_recorded_notes(SiteState& site) {
  // Room for them, counted first.
  std::vector<RecordedEntry> kept;
  if (site.last) {
    for (const RecordedEntry entry : site.last->entries) {
      if (entry.input().empty() || entry.facts().copied() ||
          site.written_by_input(entry.output())) {
        continue;
      }
      int error = 0;
      const InputsRead::Verdict verdict = site.reached.of(entry.input().str(), error);
      if (verdict != InputsRead::Verdict::gone && verdict != InputsRead::Verdict::elsewhere) {
        kept.push_back(entry);
      }
    }
  }
  site.notes.reserve(site.notes.size() + kept.size());
  site.by_path.reserve(site.notes.capacity());
  for (std::size_t i = 0; i < site.notes.size(); ++i) {
    if (site.notes[i].head) site.by_path.add(i, site.path_of_note());
  }
  for (const RecordedEntry entry : kept) {
    site.notes.push_back({entry, 0, Note::From::record});
    site.by_path.add(site.notes.size() - 1, site.path_of_note());
  }
}

// The notes left out of the site, and the IDs of those that are not.
void gather_ids(SiteState& site) {
  const auto id_of = [&](std::size_t k) { return site.ids[k].id; };
  for (std::size_t n = 0; n < site.notes.size(); ++n) {
    Note& note = site.notes[n];
    note.left_out = note.head && site.leaves_out(note);
    if (!note.head) continue;
    for (const std::string_view id : note.head.facts().ids()) {
      const std::size_t k = site.by_id.find(id, id_of);
      if (k == Places::none) {
        site.ids.push_back({id, static_cast<std::uint32_t>(n)});
        site.by_id.add(site.ids.size() - 1, id_of);
      } else if (note.head.input().str() < site.notes[site.ids[k].note].head.input().str()) {
        site.ids[k].note = static_cast<std::uint32_t>(n);
      }
    }
  }
  site.ids.shrink_to_fit();  // held while the site is built, and its notes are many
}

// The tags' pages, and the pages every page may lead to: the home page, the index, the tags.
void map_the_site(SiteState& site) {
  std::unordered_map<std::string_view, TagHolders, TableHash> tags;
  for (const Note& note : site.notes) {
    if (!note.head || note.left_out) continue;
    for (const FactsView::Tagged& heading : note.head.facts().tagged()) {
      for (const std::string_view tag : heading.tags) {
        TagHolders& held = tags[tag];
        ++(heading.text.empty() ? held.notes : held.headings);
      }
    }
  }
  std::vector<std::string> names;
  names.reserve(tags.size());
  for (const auto& [tag, headings] : tags) names.emplace_back(tag);
  site.tag_files = tag_pages(names);
  site.tag_holders.clear();
  for (const auto& [tag, file] : site.tag_files) site.tag_holders.push_back(tags.at(tag));
  // A note's page at index.html, this run's or one it keeps, is the home page.
  const bool home = std::any_of(site.notes.begin(), site.notes.end(), [](const Note& note) {
    return note.head && !note.left_out && note.head.output() == "index.html";
  });
  if (site.site.index) {
    site.map.index = home || site.written_by_input("index.html") ? sitemap_page : "index.html";
  }
  if (site.map.index == sitemap_page) site.map.home = "index.html";
  if (site.site.index) site.map.search = "search.html";
  if (!site.tag_files.empty()) {
    site.map.tags = std::string(tags_folder) + "/" + std::string(tags_index_name) + ".html";
  }
}

// Whether a note's page would be one of the site's own, and be lost, or differ from one only
// in case, and be lost on a filesystem that ignores case (as tag pages are named so that they
// never differ only so); each is reported.
bool takes_an_own_place(const SiteState& site) {
  const auto folded = [](std::string_view name) {
    std::string out(name);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  };
  std::vector<std::pair<std::string, std::string>> named;
  for (const OwnKind* kind : own_kinds()) kind->names(site, named);
  std::map<std::string, std::string, std::less<>> own;
  for (auto& [name, what] : named) own.emplace(folded(name), std::move(what));
  bool clash = false;
  for (const Input& input : site.inputs) {
    const auto at = own.find(folded(input.output()));
    if (at != own.end() && input.error().empty()) {
      report_error(quoted_name(site.path_of(input.output())) + ": would be written from " +
                   input.name() + " and is " + at->second);
      clash = true;
    }
  }
  return clash;
}

// How many links of a note lead somewhere a site may follow: those of its items, then those
// of its other lines.
std::size_t links_of(const Note& note) {
  if (!note.head) return 0;
  const FactsView::Lists lists = note.head.facts().lists();
  return lists.targets.size() + lists.body.size();
}

// Where each link of each note leads, found on the threads.
void resolve_targets(SiteState& site) {
  for (Note& note : site.notes) {
    note.first_target = static_cast<std::uint32_t>(site.targets.size());
    site.targets.resize(site.targets.size() + links_of(note));
  }
  // Each note is little work: a thread takes many.
  constexpr std::size_t notes_at_once = 4096;
  for_each_index(
      site.notes.size(), site.jobs,
      [&](std::size_t from) {
        const Note& note = site.notes[from];
        if (!note.head) return;
        const std::string folder = note.head.input().folder();
        std::size_t t = note.first_target;
        const auto resolve = [&](std::string_view target) {
          const auto to = site.linked_note(folder, target);
          site.targets[t++] = to ? static_cast<std::uint32_t>(*to) : SiteState::no_note;
        };
        const FactsView::Lists lists = note.head.facts().lists();
        for (const std::string_view target : lists.targets) resolve(target);
        for (const std::string_view target : lists.body) resolve(target);
      },
      notes_at_once);
}

// The notes that link to each note, from any line, each once, in one list: counted, then
// placed. A note left out of the site links to none and none links to it.
void gather_backlinks(SiteState& site) {
  constexpr std::uint32_t none = SiteState::no_note;
  std::vector<std::uint32_t> last(site.notes.size(), none);  // the last seen to link to each
  const auto each_link = [&](const auto& add) {
    for (std::size_t from = 0; from < site.notes.size(); ++from) {
      const Note& note = site.notes[from];
      if (note.left_out) continue;
      const std::size_t targets = links_of(note);
      for (std::size_t t = 0; t < targets; ++t) {
        const std::uint32_t to = site.targets[note.first_target + t];
        if (to == none || to == from || last[to] == from || site.notes[to].left_out) continue;
        last[to] = static_cast<std::uint32_t>(from);
        add(from, to);
      }
    }
  };
  site.backlinks_at.assign(site.notes.size() + 1, 0);
  each_link([&](std::size_t, std::uint32_t to) { ++site.backlinks_at[to + 1]; });
  std::partial_sum(site.backlinks_at.begin(), site.backlinks_at.end(), site.backlinks_at.begin());
  site.backlink_list.resize(site.backlinks_at.back());
  std::vector<std::uint32_t> next(site.backlinks_at.begin(), site.backlinks_at.end() - 1);
  last.assign(site.notes.size(), none);
  each_link([&](std::size_t from, std::uint32_t to) {
    site.backlink_list[next[to]++] = static_cast<std::uint32_t>(from);
  });
}

}  // namespace

std::optional<LinkedSite> SiteSurvey::link() && {
  SiteState& site = *state_;
  keep_recorded_notes(site);
  gather_ids(site);
  map_the_site(site);
  if (takes_an_own_place(site)) return std::nullopt;  // linked nothing: no page is written
  resolve_targets(site);
  find_attachments(site);
  gather_backlinks(site);
  return LinkedSite(std::move(state_));
}

}  // namespace tamsel::cli
