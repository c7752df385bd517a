// The linked site: each note's page written as the site links it, one note at a time, on the
// threads, and what the record will say of it.
#include <algorithm>
#include <memory>

#include "base/digest.hpp"
#include "convert/page.hpp"
#include "io/paths.hpp"
#include "links.hpp"
#include "site.hpp"
#include "site_state.hpp"

namespace tamsel::cli {

std::span<const std::uint32_t> SiteState::backlinks(std::size_t i) const {
  return {backlink_list.data() + backlinks_at[i], backlinks_at[i + 1] - backlinks_at[i]};
}

bool SiteState::written_by_input(std::string_view output) const {
  return outputs.find(output, output_of_input()) != Places::none;
}

std::optional<std::size_t> SiteState::linked_note(std::string_view from,
                                                  std::string_view target) const {
  const auto file = linked_file(target, from);
  if (!file) return std::nullopt;
  const std::size_t at = by_path.find(*file, path_of_note());
  if (at == Places::none) return std::nullopt;
  return at;
}

// Everything the page of input `i` holds but what its own note gives: where its links and
// hashtags lead, the notes that link to it, and the site's own pages its header leads to.
// Made each time it is asked for, once or twice an input, rather than held for every note.
std::uint64_t SiteState::digest_of(std::size_t i) const {
  Digest digest;
  digest.add(map.home).add(map.index).add(map.tags);
  const Note& note = notes[i];
  if (!note.head) return digest.value();
  const FactsView facts = note.head.facts();
  const std::size_t count = facts.targets().size();
  for (std::size_t t = 0; t < count; ++t) {
    const std::uint32_t to = targets[note.first_target + t];
    digest.add(to != no_note ? notes[to].head.output() : std::string_view("\n"));
  }
  for (const FactsView::Tagged& heading : facts.tagged()) {
    for (const std::string_view tag : heading.tags) digest.add(tag_files.find(tag)->second);
  }
  for (const std::size_t from : backlinks(i)) {
    digest.add(notes[from].head.output()).add(notes[from].head.title());
  }
  return digest.value();
}

Replacement SiteState::page_at(const std::string& name) {
  mark.before_temporaries();
  return Replacement(
      *folder.open(folder_part(name), true), std::string(name_of(name)), path_of(name),
      [this, name](const struct stat& found, int fd) { return may_replace(name, found, fd); });
}

bool SiteState::may_replace(const std::string& output, const struct stat& found, int fd) const {
  if (site.force) return true;
  if (last) {
    const RecordedEntry entry = last->entries.find(output);
    if (entry && entry.output_stamp() == stamp_from(found)) return true;
  }
  if (fd >= 0 && carries_generator_mark(fd)) return true;
  const std::lock_guard hold(refused_lock);
  refused_outputs.push_back(output);
  return false;
}

bool SiteState::refused(std::string_view output) const {
  // Asked once no thread writes: sorted on the first question.
  const std::lock_guard hold(refused_lock);
  if (!std::is_sorted(refused_outputs.begin(), refused_outputs.end())) {
    std::sort(refused_outputs.begin(), refused_outputs.end());
  }
  return std::binary_search(refused_outputs.begin(), refused_outputs.end(), output);
}

void SiteState::mark_written(std::string_view output) {
  if (site.again) changes.written.emplace_back(output);
}

void SiteState::mark_removed(std::string_view output) {
  if (site.again) changes.removed.emplace_back(output);
}

LinkedSite::LinkedSite(std::unique_ptr<SiteState> state) : state_(std::move(state)) {}
LinkedSite::LinkedSite(LinkedSite&&) noexcept = default;
LinkedSite& LinkedSite::operator=(LinkedSite&&) noexcept = default;
LinkedSite::~LinkedSite() = default;

bool LinkedSite::up_to_date(std::size_t i) const {
  const Note& note = state_->notes[i];
  return note.from == Note::From::recorded && note.entry()->digest() == state_->digest_of(i);
}

PageOptions LinkedSite::page_options(std::size_t i) const {
  const SiteState& site = *state_;
  PageOptions options = cli::page_options(site.page, site.site.index, site.inputs[i], true);
  options.header = page_header(site.inputs[i].output(), site.map);
  std::vector<PageLink> from;
  for (const std::size_t j : site.backlinks(i)) {
    from.push_back(
        {std::string(site.notes[j].head.output()), std::string(site.notes[j].head.title())});
  }
  options.footer = linked_from(site.inputs[i].output(), std::move(from));
  return options;
}

std::optional<SiteFragment> LinkedSite::fragment(std::size_t i, Sink& page) const {
  const SiteState& site = *state_;
  if (!site.page.as_page) return std::nullopt;
  // The note's links as the survey read them, found by their targets: each leads where the
  // survey resolved it, unless the note has changed since.
  struct Surveyed {
    std::vector<std::string_view> targets;
    PlaceInList places;
  };
  auto surveyed = std::make_shared<Surveyed>();
  if (site.notes[i].head) {
    const PackedStrings targets = site.notes[i].head.facts().targets();
    surveyed->targets.assign(targets.begin(), targets.end());
  }
  return SiteFragment(
      page, [&site, i, surveyed](const ItemAnchor& anchor) -> std::optional<std::string> {
        const std::string_view output = site.inputs[i].output();
        if (anchor.kind == ItemAnchor::hashtag) {
          const auto at = site.tag_files.find(anchor.target);
          if (at == site.tag_files.end()) return std::nullopt;
          return relative_link(output, at->second);
        }
        const Note& note = site.notes[i];
        if (!note.head) return std::nullopt;
        const std::size_t at = surveyed->places.find(surveyed->targets, anchor.target);
        const auto to = at != Places::none
                            ? std::optional<std::size_t>(site.targets[note.first_target + at])
                            : site.linked_note(note.head.input().folder(), anchor.target);
        if (!to || *to == SiteState::no_note) return std::nullopt;
        return relative_link(output, site.notes[*to].head.output());
      });
}

RecordEntry LinkedSite::entry(std::size_t i, const Stamp& stamp, const Stamp& link,
                              std::string title, NoteFacts facts) const {
  const SiteState& site = *state_;
  // Its path is the one the survey made absolute.
  const Note& note = site.notes[i];
  const std::string path = note.head ? note.head.input().str() : std::string();
  return RecordEntry{path.empty() ? absolute_path(site.inputs[i].path()) : path,
                     site.started_ns,
                     stamp,
                     link,
                     {},
                     std::move(title),
                     std::move(facts),
                     site.digest_of(i)};
}

Replacement LinkedSite::output(std::size_t i) {
  return state_->page_at(std::string(state_->inputs[i].output()));
}

void LinkedSite::done(std::size_t i, std::unique_ptr<RecordEntry> entry, bool converted,
                      bool written) {
  SiteState& site = *state_;
  if (written) site.mark_written(site.inputs[i].output());
  if (entry) {
    const std::string_view output = site.inputs[i].output();
    const Note& note = site.notes[i];
    // Only a head this run read may take the entry's numbers in place.
    if (note.from != Note::From::read ||
        !site.entries.add_in_place(ReadHeads::at(note.head), output, *entry)) {
      site.entries.add(output, *entry);
    }
  } else {
    site.up_to_date.push_back(static_cast<std::uint32_t>(i));
  }
  site.converted += converted ? 1 : 0;
  ++site.done;
}

}  // namespace tamsel::cli
