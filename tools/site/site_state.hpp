// What a site build knows, which its stages (site.hpp) hand on from one to the next: the
// folder and its lock, the last record, what each note says to the others and where its
// links lead, and this run's record as it is made. Each stage's file keeps to what its stage
// does: survey.cpp, linking.cpp, linked.cpp, finish.cpp, and the site's own pages in
// own_pages.hpp.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attachments.hpp"
#include "base/arena.hpp"
#include "base/places.hpp"
#include "convert/convert.hpp"
#include "inputs_read.hpp"
#include "io/inputs.hpp"
#include "io/leftovers.hpp"
#include "io/output_folder.hpp"
#include "io/outputs.hpp"
#include "pages.hpp"
#include "record.hpp"
#include "site.hpp"
#include "site_settings.hpp"

namespace tamsel::cli {

// The page the index goes to where a note is the site's home page, index.html.
inline constexpr std::string_view sitemap_page = "sitemap.html";

// A note of the site: an input of this run, or one a run before this one recorded, whose
// page is kept. Its page's output, its input's absolute path, its title and its facts are
// read off the head of a record's entry: the one the last record has, or the one what was
// read of it is packed as (`SiteState::read`). A site holds a note for every page of its
// tree, in 16 bytes.
struct Note {
  enum class From : std::uint8_t {
    nothing,    // it could not be read, and the record has nothing of it
    record,     // the last record's entry, until the input is found as it stamped it
    recorded,   // the last record's entry, and the input is as it stamped it
    read,       // what the survey read, a head without numbers until its page is written
    last_read,  // the last record's entry, as the input could not be read
  };
  EntryHead head;  // empty where it says nothing
  // In `SiteState::targets`, where the notes its links lead to begin: those of its items'
  // links, then those of its other lines'.
  std::uint32_t first_target = 0;
  From from = From::nothing;
  bool left_out = false;  // of the site: no page, and nothing of it on any other
  // Its entry in the last record, numbers and all, where the head is one.
  std::optional<RecordedEntry> entry() const noexcept {
    if (from == From::nothing || from == From::read) return std::nullopt;
    return RecordedEntry(head.data());
  }
};

// The heads the survey read of the inputs that are not as the record found them, which their
// notes' views are of, each with room for its numbers after it, which this run's record
// lists where the page was written from what was read (`RecordBook::add_in_place`). Packed
// into an arena, one after another, as a first run reads every note: a block of its own for
// each would cost 16 bytes more.
class ReadHeads {
 public:
  // A head of `packed` bytes, and its room, copied in; on any thread.
  EntryHead add(std::string_view packed);
  // Where the head `head`, one of these, lies, to be written into.
  static char* at(EntryHead head) noexcept;

 private:
  std::mutex lock_;
  Arena blocks_{std::size_t{256} << 10};
};

// Takes the lock of the output folder `folder` (`path`), which each run that writes into it
// holds while it lasts, waiting for another run to end, in a line; a filesystem that has no
// such locks is written to without one. Returns whether the lock is held.
bool locked(int folder, const std::string& path);

struct SiteState {
  SiteState(const SiteSettings& site, const PageSettings& page, const InputList& inputs,
            unsigned jobs);

  // The notes that link to note `i`, each once, in their order.
  std::span<const std::uint32_t> backlinks(std::size_t i) const;
  // Whether an input of this run writes `output`.
  bool written_by_input(std::string_view output) const;
  // The note the link `target` of a note in the folder `from` (absolute) leads to, where it
  // leads to one: by its path, or by an ID it holds ("id:...").
  std::optional<std::size_t> linked_note(std::string_view from, std::string_view target) const;
  // Whether note `i` is to be left out of the site: its path, a file tag or its own word
  // says so.
  bool leaves_out(const Note& note) const {
    return leaves_out(note.head.input().str(), note.head.facts());
  }
  bool leaves_out(std::string_view input, FactsView facts) const;
  // Everything the page of input `i` holds but what its own note gives.
  std::uint64_t digest_of(std::size_t i) const;
  // The page `name` below DIR, to be written in its folder (made where missing), over a file
  // only where it is tamsel's (`may_replace`).
  Replacement page_at(const std::string& name);
  // Whether the regular file `found` at `output` (below DIR), open at `fd`, is tamsel's to
  // replace: the record names it with its stamp, it carries the mark of a site's page, or
  // --force says so. A file with the bytes a run would write is left as it is, whoever's.
  bool may_replace(const std::string& output, const struct stat& found, int fd) const;
  // Whether `may_replace` refused the file at `output`: the user's page.
  bool refused(std::string_view output) const;
  // DIR and `output` below it, as messages name it.
  std::string path_of(std::string_view output) const {
    std::string path = site.output_dir + '/';
    path += output;
    return path;
  }
  // What a build of --watch after its first says it did to `output`.
  void mark_written(std::string_view output);
  void mark_removed(std::string_view output);
  // The strings `outputs` and `by_path` hold the places of.
  auto output_of_input() const {
    return [this](std::size_t i) { return std::string_view(inputs[i].output()); };
  }
  auto path_of_note() const {
    return [this](std::size_t i) { return notes[i].head.input(); };
  }

  const SiteSettings& site;
  const PageSettings& page;
  const InputList& inputs;
  InputsRead reached;  // what this run read of the notes: which are known to be gone
  unsigned jobs;
  OutputFolder folder;
  WritingMark mark;      // that this run may hold temporary files in DIR
  std::string settings;  // what the record must say for its entries to be trusted
  // When this run began, by the file system's clock and by a file written in DIR, the
  // earlier: what an input's record says it was read after.
  std::int64_t started_ns;
  std::optional<Record> last;
  bool same_settings = false;  // the last record's outputs were written as these would be
  bool trusted = false;        // and may be left as they are
  // This run's record: entries packed as the pages are written, and those of the last record
  // that it hands on as they are, without a copy, once no thread adds to it.
  RecordBook entries;
  std::vector<std::uint32_t> up_to_date;  // the inputs whose outputs were up to date
  Places outputs;                         // of this run's inputs, by their outputs
  ReadHeads read;
  std::vector<Note> notes;  // this run's inputs first, by their place
  Places by_path;           // of the notes, by their inputs' paths
  // The note each target of each note leads to (`no_note` where none), the notes' in turn;
  // notes are counted in four bytes, as the places of a site's tables are.
  std::vector<std::uint32_t> targets;
  static constexpr std::uint32_t no_note = static_cast<std::uint32_t>(-1);
  // The IDs the notes' property drawers hold, each once, with the note that holds it (of
  // two that hold one, the one whose path comes first in byte order), found by `by_id`.
  struct HeldId {
    std::string_view id;  // in its note's head
    std::uint32_t note;
  };
  std::vector<HeldId> ids;
  Places by_id;
  // The files of the tree, not notes, that the published notes link to, copied into the site
  // (attachments.hpp); and the links that lead to one, each as its place in `targets` and the
  // file's in `attachments`, in order of their places.
  std::vector<Attachment> attachments;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> linked_files;
  // The file the link at `target` (a place in `targets`) leads to, where it leads to one.
  const Attachment* attachment_at(std::size_t target) const;
  // The notes that link to each note, the notes' in turn, from `backlinks_at[i]` on.
  std::vector<std::uint32_t> backlink_list;
  std::vector<std::uint32_t> backlinks_at;
  std::map<std::string, std::string, std::less<>> tag_files;  // by tag
  // How many headings hold each, and how many notes by their file tags, in its order.
  std::vector<TagHolders> tag_holders;
  SiteMap map;
  // The notes renamed since the last run, found so in this one: the old page, by the new one,
  // which a page of the site's own (own_redirects.cpp) takes the place of.
  std::map<std::string, std::string, std::less<>> renamed;
  // The pages kept whose notes are gone, which the index leaves out.
  std::set<std::string, std::less<>> unlisted;
  // What a build of --watch after its first did, for its line.
  WatchedChanges changes;
  // The outputs where a file was found that is not tamsel's to replace.
  mutable std::mutex refused_lock;
  mutable std::vector<std::string> refused_outputs;
  std::size_t converted = 0;
  std::size_t done = 0;
};

}  // namespace tamsel::cli
