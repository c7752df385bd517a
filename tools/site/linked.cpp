// The linked site: each note's page written as the site links it, one note at a time, on the
// threads, and what the record will say of it.
#include <algorithm>
#include <memory>

#include "base/digest.hpp"
#include "convert/dates.hpp"
#include "convert/page.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"
#include "links.hpp"
#include "site.hpp"
#include "site_state.hpp"
#include "text.hpp"

namespace tamsel::cli {

std::span<const std::uint32_t> SiteState::backlinks(std::size_t i) const {
  return {backlink_list.data() + backlinks_at[i], backlinks_at[i + 1] - backlinks_at[i]};
}

bool SiteState::written_by_input(std::string_view output) const {
  return outputs.find(output, output_of_input()) != Places::none;
}

std::optional<std::size_t> SiteState::linked_note(std::string_view from,
                                                  std::string_view target) const {
  if (target.starts_with("id:")) {
    const std::string_view id = target.substr(3, target.find("::") - 3);
    const std::size_t at = by_id.find(id, [this](std::size_t k) { return ids[k].id; });
    if (at == Places::none) return std::nullopt;
    return ids[at].note;
  }
  const auto file = linked_file(target, from);
  if (!file) return std::nullopt;
  const std::size_t at = by_path.find(*file, path_of_note());
  if (at == Places::none) return std::nullopt;
  return at;
}

bool SiteState::leaves_out(std::string_view input, FactsView facts) const {
  if (facts.unpublished()) return true;
  const auto tagged = facts.lists().tagged;
  if (const auto first = tagged.begin(); tagged.size() != 0 && first->text.empty()) {
    for (const std::string_view tag : first->tags) {
      if (std::find(site.exclude_tags.begin(), site.exclude_tags.end(), tag) !=
          site.exclude_tags.end()) {
        return true;
      }
    }
  }
  return site.excluded && site.excluded(input);
}

// Everything the page of input `i` holds but what its own note gives: where its links and
// hashtags lead (and the titles of the notes its other lines link to, which it lists), the
// notes that link to it, and the site's own pages its header leads to. Made each time it is
// asked for, once or twice an input, rather than held for every note.
std::uint64_t SiteState::digest_of(std::size_t i) const {
  Digest digest;
  digest.add(map.home).add(map.index).add(map.tags);
  const Note& note = notes[i];
  if (!note.head) return digest.value();
  const FactsView::Lists facts = note.head.facts().lists();
  const std::size_t items = facts.targets.size();
  const std::size_t count = items + facts.body.size();
  for (std::size_t t = 0; t < count; ++t) {
    const std::uint32_t to = targets[note.first_target + t];
    // Marks that no output is, which end in ".html": a link that leads nowhere, and one to a
    // note left out, which the page shows as text.
    if (const Attachment* file = attachment_at(note.first_target + t)) {
      digest.add("\v").add(file->output);
    } else if (to == no_note) {
      digest.add("\n");
    } else if (notes[to].left_out) {
      digest.add("\t");
    } else {
      digest.add(notes[to].head.output());
      if (t >= items) digest.add(notes[to].head.title());
    }
  }
  for (const FactsView::Tagged& heading : facts.tagged) {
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

bool LinkedSite::leaves_out(std::size_t i) const {
  return state_->notes[i].left_out;
}

bool LinkedSite::leaves_out(std::size_t i, FactsView facts) const {
  const SiteState& site = *state_;
  const Note& note = site.notes[i];
  return site.leaves_out(note.head ? note.head.input().str() : absolute_path(site.inputs[i].path()),
                         facts);
}

bool LinkedSite::up_to_date(std::size_t i) const {
  const Note& note = state_->notes[i];
  return note.from == Note::From::recorded && note.entry()->digest() == state_->digest_of(i);
}

PageOptions LinkedSite::page_options(std::size_t i) const {
  const SiteState& site = *state_;
  PageOptions options = cli::page_options(site.page, site.site.index, site.inputs[i], true);
  const std::string_view output = site.inputs[i].output();
  options.header = page_header(output, site.map);
  const auto page_of = [&](std::size_t j) {
    return PageLink{std::string(site.notes[j].head.output()),
                    std::string(site.notes[j].head.title())};
  };
  // The notes its other lines link to, each once, but itself and those left out, and the
  // files they link to that the site copies, by their names.
  std::vector<PageLink> to;
  const Note& note = site.notes[i];
  if (note.head) {
    const FactsView facts = note.head.facts();
    const std::size_t first = note.first_target + facts.targets().size();
    std::vector<const Attachment*> files;
    for (std::size_t t = first; t < first + facts.body().size(); ++t) {
      if (const Attachment* file = site.attachment_at(t)) files.push_back(file);
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const Attachment* file : files) {
      to.push_back({file->output, valid_utf8(name_of(file->output))});
    }
    std::vector<std::uint32_t> listed(site.targets.begin() + first,
                                      site.targets.begin() + first + facts.body().size());
    std::sort(listed.begin(), listed.end());  // the list is then sorted by title
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (const std::uint32_t j : listed) {
      if (j == SiteState::no_note || j == i || site.notes[j].left_out) continue;
      to.push_back(page_of(j));
    }
  }
  std::vector<PageLink> from;
  for (const std::size_t j : site.backlinks(i)) from.push_back(page_of(j));
  options.footer =
      page_list(output, "Links", std::move(to)) + page_list(output, "Linked from", std::move(from));
  return options;
}

std::optional<SiteFragment> LinkedSite::fragment(std::size_t i, Sink& page,
                                                 const std::optional<Stamp>& stamp) const {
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
  const auto link = [&site, i, surveyed](const ItemAnchor& anchor) -> AnchorPlace {
    const std::string_view output = site.inputs[i].output();
    if (anchor.kind == ItemAnchor::word_hash) return {AnchorPlace::text, {}};
    if (anchor.kind == ItemAnchor::hashtag) {
      const auto at = site.tag_files.find(anchor.target);
      if (at == site.tag_files.end()) return {};
      return {AnchorPlace::lead, relative_link(output, at->second)};
    }
    const Note& note = site.notes[i];
    if (!note.head) return {};
    const std::size_t at = surveyed->places.find(surveyed->targets, anchor.target);
    if (at != Places::none) {
      if (const Attachment* file = site.attachment_at(note.first_target + at)) {
        return {AnchorPlace::lead, relative_link(output, file->output)};
      }
    }
    const auto to = at != Places::none
                        ? std::optional<std::size_t>(site.targets[note.first_target + at])
                        : site.linked_note(note.head.input().folder(), anchor.target);
    if (!to || *to == SiteState::no_note) return {};
    if (site.notes[*to].left_out) return {AnchorPlace::text, {}};
    return {AnchorPlace::lead, relative_link(output, site.notes[*to].head.output())};
  };
  // Its lines changed when the survey found them changed (or the record says), unless they
  // have changed since.
  const Note& note = site.notes[i];
  return SiteFragment(page, link, site.site.exclude_tags,
                      note.head ? std::optional(note.head.facts()) : std::nullopt,
                      stamp ? seconds_of(stamp->modified_ns) : 0);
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
  ++site.done;
  if (site.notes[i].left_out) return;  // its page of an earlier run goes at the finish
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
}

}  // namespace tamsel::cli
