/*
 * Keeps each note's title and facts by path, with two indexes derived from them: the notes that
 * hold each ID, and the count of each tag. Opening reads the notes in parallel, then adds them one
 * by one; an update reads one note again and, where its title or facts differ, removes the old
 * entry before adding the new. Adding and removing walk the same facts, which keeps the indexes in
 * step with the notes.
 */
#include "workspace.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "convert/page.hpp"
#include "io/each_index.hpp"
#include "io/files.hpp"
#include "io/inputs.hpp"
#include "io/paths.hpp"
#include "site/note_reader.hpp"
#include "text.hpp"

namespace tamsel::cli::lsp {
namespace {

// The largest note read from the disk: the editor holds the ones it opens.
constexpr std::size_t largest_note = std::size_t{64} << 20;

// A note's name without ".org": its title where it names none, as its page has it.
std::string stem_of(std::string_view path) {
  std::string_view name = name_of(path);
  if (name.ends_with(".org")) name.remove_suffix(4);
  return valid_utf8(name);
}

// The note at `path` as the disk has it, or nothing where it is not there to be read.
std::optional<WorkspaceNote> read_from_disk(const std::string& path) {
  try {
    const auto file = open_regular(path, path, largest_note);
    if (!file) return std::nullopt;
    return read_note(read_whole(*file, path, largest_note), stem_of(path));
  } catch (const FileError&) {
    return WorkspaceNote{stem_of(path), NoteFacts()};
  }
}

}  // namespace

WorkspaceNote read_note(std::string_view text, std::string_view name) {
  text = without_bom(text);
  // Checked once the byte-order mark is off and before either reader runs, so neither is given
  // invalid UTF-8.
  if (invalid_utf8_at(text)) return {std::string(name), NoteFacts()};
  Keywords keywords;
  keywords.read(text);
  NoteReader reader;
  reader.read(text);
  return {keywords.title().empty() ? std::string(name) : keywords.title(), reader.take()};
}

void Workspace::open(const std::string& root, unsigned jobs) {
  root_ = root;
  std::vector<std::string> notes;
  const InputList inputs = expand({root}, notes);
  std::vector<std::optional<WorkspaceNote>> read(inputs.size());
  // Each call writes only its own slot of a vector sized beforehand, so no lock is needed; the
  // shared maps are filled afterwards, in the loop below.
  for_each_index(inputs.size(), jobs, [&](std::size_t i) {
    if (inputs[i].error().empty()) read[i] = read_from_disk(inputs[i].path());
  });
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (read[i]) add(inputs[i].path(), std::move(*read[i]));
  }
}

bool Workspace::holds(std::string_view path) const {
  if (root_.empty() || !path.ends_with(".org")) return false;
  // With root /n, /n/a/b.org gives a/b.org and is held, while /m/b.org gives ../m/b.org and is
  // not. The comparison is by path text alone, so a deleted file still counts and can be
  // forgotten.
  const std::filesystem::path relative =
      std::filesystem::path(path).lexically_relative(std::filesystem::path(root_));
  if (relative.empty() || *relative.begin() == "..") return false;
  for (const auto& part : relative) {
    if (part.string().starts_with('.')) return false;
  }
  return true;
}

void Workspace::update(const std::string& path, const std::string* text) {
  if (!holds(path)) return;
  std::optional<WorkspaceNote> note =
      text ? std::optional(read_note(*text, stem_of(path))) : read_from_disk(path);
  // An edit mostly changes no link, tag or heading: the note is left as it is.
  if (const WorkspaceNote* known = find(path);
      known && note && known->title == note->title && known->facts == note->facts) {
    return;
  }
  // The old facts must go first: adding over them would count their tags twice and leave IDs the
  // note no longer has. This also ends the use of `known`.
  remove(path);
  if (note) add(path, std::move(*note));
}

void Workspace::add(const std::string& path, WorkspaceNote note) {
  const FactsView facts = note.facts.view();
  for (const std::string_view id : facts.ids()) {
    std::vector<std::string>& holders = ids_[std::string(id)];
    // Inserting at the lower bound keeps the holders sorted, which the search in `remove` and the
    // choice of the first in `note_of_id` both need.
    holders.insert(std::lower_bound(holders.begin(), holders.end(), path), path);
  }
  for (const FactsView::Tagged& heading : facts.tagged()) {
    for (const std::string_view tag : heading.tags) ++tags_[std::string(tag)];
  }
  // Last, because `facts` is a view of the note that is moved from here.
  notes_.insert_or_assign(path, std::move(note));
}

void Workspace::remove(const std::string& path) {
  const auto at = notes_.find(path);
  if (at == notes_.end()) return;
  const FactsView facts = at->second.facts.view();
  for (const std::string_view id : facts.ids()) {
    const auto held = ids_.find(id);
    if (held == ids_.end()) continue;
    std::vector<std::string>& holders = held->second;
    const auto its = std::lower_bound(holders.begin(), holders.end(), path);
    if (its != holders.end() && *its == path) holders.erase(its);
    if (holders.empty()) ids_.erase(held);
  }
  for (const FactsView::Tagged& heading : facts.tagged()) {
    for (const std::string_view tag : heading.tags) {
      const auto count = tags_.find(tag);
      // A tag whose count falls to 0 is dropped, so `tags` lists only those still in use.
      if (count != tags_.end() && --count->second == 0) tags_.erase(count);
    }
  }
  // The view read above belongs to this entry, so it is erased only after both indexes are done.
  notes_.erase(at);
}

const WorkspaceNote* Workspace::find(std::string_view path) const {
  const auto at = notes_.find(path);
  return at == notes_.end() ? nullptr : &at->second;
}

std::optional<std::string> Workspace::note_of_id(std::string_view id) const {
  const auto at = ids_.find(id);
  if (at == ids_.end()) return std::nullopt;
  // There is a first holder, since `remove` erases an ID along with its last one.
  return at->second.front();
}

void Workspace::each(
    const std::function<void(const std::string&, const WorkspaceNote&)>& each) const {
  // The callback must not update the workspace, as that could erase the entry being visited.
  for (const auto& [path, note] : notes_) each(path, note);
}

}  // namespace tamsel::cli::lsp
