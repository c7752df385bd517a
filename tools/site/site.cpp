#include "site.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/digest.hpp"
#include "build_id.hpp"
#include "convert/page.hpp"
#include "index.hpp"
#include "io/each_index.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"
#include "links.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::int64_t second_ns = 1'000'000'000;

// What an output depends on besides its input: the build of tamsel and the options that
// shape it.
std::string settings_of(const SiteSettings& site, const PageSettings& page) {
  std::string settings = std::string("tamsel ") + TAMSEL_VERSION;
  if (!build_id().empty()) settings += " build " + build_id();
  settings += page.as_page ? "\npage" : "\nfragment";
  settings += "\ncss " + page.css_url;
  // With --index, --title names the index, which is written on every run.
  if (!site.index) settings += "\ntitle " + page.title;
  return settings;
}

// The earlier of the time by the clock the kernel stamps files with (which lags the precise
// one by up to a tick) and `stamped`, the time a file made in DIR was stamped with, which a
// filesystem with its own clock (a server's) or coarse timestamps (whole seconds) sets: a
// file modified after this moment, on the machine or on that filesystem, has a time no
// earlier than it.
std::int64_t started_ns(std::int64_t stamped) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::min(std::int64_t{now.tv_sec} * second_ns + now.tv_nsec, stamped);
}

// Takes the lock of the output folder `folder` (`path`), which each run that writes into it
// holds while it lasts: runs at once into one folder (a cluster's batches of one folder of
// notes) take turns, each reading the record the one before it left, so that none loses
// another's. A filesystem that has no such locks is written to without one. Returns whether
// the lock is held.
bool locked(int folder, const std::string& path) {
  if (::flock(folder, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  write_to_stderr("tamsel: note: " + quoted_name(path) +
                  ": another run of tamsel is writing into it; waiting for it to end\n");
  for (;;) {
    if (::flock(folder, LOCK_EX) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// A tick of the clock that stamped `stamp`: whole seconds where no part of a second shows
// (two, for FAT), too little to matter where one does.
std::int64_t tick_of(const Stamp& stamp) {
  const bool coarse = stamp.modified_ns % second_ns == 0 && stamp.changed_ns % second_ns == 0;
  return coarse ? 2 * second_ns : 0;
}

}  // namespace

Site::Site(const SiteSettings& site, const PageSettings& page, const InputList& inputs,
           unsigned jobs)
    : site_(site),
      page_(page),
      inputs_(inputs),
      reached_(inputs),
      jobs_(jobs),
      folder_(site.output_dir),
      mark_((*folder_.open("", false))->get(), site.output_dir,
            locked((*folder_.open("", false))->get(), site.output_dir)),
      settings_(settings_of(site, page)),
      started_ns_(started_ns(mark_.made_ns())) {
  outputs_.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) outputs_.add(i, output_of_input());
  notes_.resize(inputs.size());
  const std::string record = site.output_dir + '/' + std::string(record_name);
  try {
    last_ = read_record(site.output_dir, jobs);
  } catch (const std::runtime_error& e) {
    write_to_stderr("tamsel: note: " + quoted_name(record) + ": not a record tamsel can use (" +
                    e.what() + "); converting everything\n");
    return;
  }
  if (!last_) return;
  same_settings_ = last_->settings == settings_;
  trusted_ = same_settings_ && !site.force;
  if (!same_settings_ && !site.force) {
    write_to_stderr(
        "tamsel: note: converting everything: the options or the build of tamsel "
        "differ from those " +
        quoted_name(record) + " was written with\n");
  }
}

namespace {

// Whether `found`, a look at an input, finds it as `entry` stamped it: the input itself, and
// where it is a link, the file it leads to.
bool as_stamped(const Input& input, const Looked& found, RecordedEntry entry) {
  if (!found.found) return false;
  const RecordedEntry::Numbers numbers = entry.numbers();
  if (S_ISLNK(found.mode)) {
    return found.stamp == numbers.link_stamp && stamp_of(input.path()) == numbers.input_stamp;
  }
  return numbers.link_stamp == Stamp{} && S_ISREG(found.mode) && found.stamp == numbers.input_stamp;
}

}  // namespace

// The record's entry for the input stays the note's where it says that the output is still
// the file it stamped, looked at by its path (through a link the file found is not the one
// recorded), and the input was not changed in a tick of the run that read it; it is the
// input's once the input is found as stamped too.
void Site::found_output(std::size_t i, const Looked& output) {
  const Input& input = inputs_[i];
  if (!trusted_ || input.from_stdin()) return;
  const RecordedEntry entry = last_->entries.find(input.output());
  if (!entry) return;
  try {
    if (!(entry.input() == absolute_path(input.path()))) return;
  } catch (const FileError&) {
    return;
  }
  const RecordedEntry::Numbers numbers = entry.numbers();
  // Racily clean: changed, or stamped, within a tick of the run that read it, an input may
  // have changed again after it was read with nothing in its stamp to show it.
  for (const Stamp& stamp : {numbers.input_stamp, numbers.link_stamp}) {
    if (stamp == Stamp{}) continue;  // no link
    const auto last_change = std::max(stamp.modified_ns, stamp.changed_ns);
    if (last_change + tick_of(stamp) >= numbers.read_ns) return;
  }
  if (!output.found || !S_ISREG(output.mode) || output.stamp != numbers.output_stamp) return;
  notes_[i].head = entry;  // until the input is found so too
}

void Site::found_input(std::size_t i, const Looked& input) {
  if (notes_[i].head && as_stamped(inputs_[i], input, notes_[i].head)) {
    notes_[i].recorded = true;
  }
}

RecordedEntry Site::last_entry_of(std::size_t i) const {
  if (!last_) return {};
  const RecordedEntry entry = last_->entries.find(inputs_[i].output());
  try {
    if (entry && entry.input() == absolute_path(inputs_[i].path())) return entry;
  } catch (const FileError&) {
  }
  return {};
}

void Site::survey(std::size_t i) {
  const Input& input = inputs_[i];
  Note& note = notes_[i];
  if (note.recorded) return;
  note.head = {};                  // no longer the record's entry
  if (input.from_stdin()) return;  // standard input is read once
  // Fragments link nowhere but where the converter leads them.
  if (!page_.as_page) return;
  // A note that cannot be read is what the last build made of it: its links, tags and
  // backlinks stay, as its page does; converting it fails, and says why.
  const auto as_last_read = [&] {
    note.head = last_entry_of(i);
    note.as_last_read = static_cast<bool>(note.head);
  };
  if (!input.error().empty()) return as_last_read();
  try {
    const std::string given = input.path();
    const std::string path = absolute_path(given);
    InputFile in(given, input.name());
    HeadingReader reader;
    const std::string title = survey_note(in, cli::page_options(page_, site_.index, input, true),
                                          [&](std::string_view lines) { reader.read(lines); });
    std::string packed;
    append_entry_head(packed, input.output(), path, title, reader.take().view());
    note.head = read_.add(packed);
  } catch (const FileError&) {
    as_last_read();
  } catch (const std::bad_alloc&) {
  }
}

bool Site::link() {
  // The notes a run before this one wrote the pages of, whose inputs are not this run's but
  // are still there, are linked to and listed as this run's are.
  // Room for the notes carried from the record, counted first.
  std::vector<RecordedEntry> kept;
  if (last_) {
    for (const RecordedEntry entry : last_->entries) {
      if (entry.input().empty() || written_by_input(entry.output())) continue;
      int error = 0;
      const InputsRead::Verdict verdict = reached_.of(entry.input().str(), error);
      if (verdict != InputsRead::Verdict::gone && verdict != InputsRead::Verdict::elsewhere) {
        kept.push_back(entry);
      }
    }
  }
  notes_.reserve(notes_.size() + kept.size());
  by_path_.reserve(notes_.capacity());
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    if (notes_[i].head) by_path_.add(i, path_of_note());
  }
  for (const RecordedEntry entry : kept) {
    notes_.push_back({entry});
    by_path_.add(notes_.size() - 1, path_of_note());
  }
  std::unordered_set<std::string_view, TableHash> tags;
  for (const Note& note : notes_) {
    if (!note.head) continue;
    for (const FactsView::Tagged& heading : note.head.facts().tagged()) {
      tags.insert(heading.tags.begin(), heading.tags.end());
    }
  }
  tag_files_ = tag_pages({tags.begin(), tags.end()});
  // A note's page at index.html, this run's or one it keeps, is the home page.
  const bool home = std::any_of(notes_.begin(), notes_.end(), [](const Note& note) {
    return note.head && note.head.output() == "index.html";
  });
  if (site_.index)
    map_.index = home || written_by_input("index.html") ? sitemap_page : "index.html";
  if (map_.index == sitemap_page) map_.home = "index.html";
  if (!tag_files_.empty())
    map_.tags = std::string(tags_folder) + "/" + std::string(tags_index_name) + ".html";
  // A note's page where the site has a page of its own would be lost, and so would one
  // whose name differs from it only in case, on a filesystem that ignores case (as tag
  // pages are named so that they never differ only so).
  const auto folded = [](std::string_view name) {
    std::string out(name);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  };
  std::map<std::string, std::string, std::less<>> own;
  if (!map_.index.empty()) own.emplace(folded(map_.index), "the index (--index)");
  if (!map_.tags.empty()) own.emplace(folded(map_.tags), "the index of the tags");
  for (const auto& [tag, file] : tag_files_) {
    own.emplace(folded(file), "the page of the tag #" + tag);
  }
  bool clash = false;
  for (const Input& input : inputs_) {
    const auto at = own.find(folded(input.output()));
    if (at != own.end() && input.error().empty()) {
      report_error(quoted_name(site_.output_dir + '/' + std::string(input.output())) +
                   ": would be written from " + input.name() + " and is " + at->second);
      clash = true;
    }
  }
  if (clash) return false;
  // Where each link leads, found on the threads; then the notes that link to each note.
  for (Note& note : notes_) {
    note.first_target = static_cast<std::uint32_t>(targets_.size());
    if (note.head) targets_.resize(targets_.size() + note.head.facts().targets().size());
  }
  // Each note is little work: a thread takes many.
  constexpr std::size_t notes_at_once = 4096;
  for_each_index(
      notes_.size(), jobs_,
      [&](std::size_t from) {
        const Note& note = notes_[from];
        if (!note.head) return;
        const std::string folder = note.head.input().folder();
        std::size_t t = note.first_target;
        for (const std::string_view target : note.head.facts().targets()) {
          const auto to = linked_note(folder, target);
          targets_[t++] = to ? static_cast<std::uint32_t>(*to) : no_note;
        }
      },
      notes_at_once);
  // The notes that link to each note, each once, in one list: counted, then placed.
  std::vector<std::uint32_t> last(notes_.size(), no_note);  // the last seen to link to each
  const auto each_link = [&](const auto& add) {
    for (std::size_t from = 0; from < notes_.size(); ++from) {
      const Note& note = notes_[from];
      if (!note.head) continue;
      const std::size_t targets = note.head.facts().targets().size();
      for (std::size_t t = 0; t < targets; ++t) {
        const std::uint32_t to = targets_[note.first_target + t];
        if (to == no_note || to == from || last[to] == from) continue;
        last[to] = static_cast<std::uint32_t>(from);
        add(from, to);
      }
    }
  };
  backlinks_at_.assign(notes_.size() + 1, 0);
  each_link([&](std::size_t, std::uint32_t to) { ++backlinks_at_[to + 1]; });
  std::partial_sum(backlinks_at_.begin(), backlinks_at_.end(), backlinks_at_.begin());
  backlinks_.resize(backlinks_at_.back());
  std::vector<std::uint32_t> next(backlinks_at_.begin(), backlinks_at_.end() - 1);
  last.assign(notes_.size(), no_note);
  each_link([&](std::size_t from, std::uint32_t to) {
    backlinks_[next[to]++] = static_cast<std::uint32_t>(from);
  });
  return true;
}

std::span<const std::uint32_t> Site::backlinks(std::size_t i) const {
  return {backlinks_.data() + backlinks_at_[i], backlinks_at_[i + 1] - backlinks_at_[i]};
}

bool Site::written_by_input(std::string_view output) const {
  return outputs_.find(output, output_of_input()) != Places::none;
}

std::optional<std::size_t> Site::linked_note(std::string_view folder,
                                             std::string_view target) const {
  const auto file = linked_file(target, folder);
  if (!file) return std::nullopt;
  const std::size_t at = by_path_.find(*file, path_of_note());
  if (at == Places::none) return std::nullopt;
  return at;
}

// Everything the page of input `i` holds but what its own note gives: where its links and
// hashtags lead, the notes that link to it, and the site's own pages its header leads to.
// Made each time it is asked for, once or twice an input, rather than held for every note.
std::uint64_t Site::digest_of(std::size_t i) const {
  Digest digest;
  digest.add(map_.home).add(map_.index).add(map_.tags);
  const Note& note = notes_[i];
  if (!note.head) return digest.value();
  const FactsView facts = note.head.facts();
  const std::size_t targets = facts.targets().size();
  for (std::size_t t = 0; t < targets; ++t) {
    const std::uint32_t to = targets_[note.first_target + t];
    digest.add(to != no_note ? notes_[to].head.output() : std::string_view("\n"));
  }
  for (const FactsView::Tagged& heading : facts.tagged()) {
    for (const std::string_view tag : heading.tags) digest.add(tag_files_.find(tag)->second);
  }
  for (const std::size_t from : backlinks(i)) {
    digest.add(notes_[from].head.output()).add(notes_[from].head.title());
  }
  return digest.value();
}

bool Site::up_to_date(std::size_t i) const {
  return notes_[i].recorded && notes_[i].head.digest() == digest_of(i);
}

PageOptions Site::page_options(std::size_t i) const {
  PageOptions options = cli::page_options(page_, site_.index, inputs_[i], true);
  options.header = page_header(inputs_[i].output(), map_);
  std::vector<PageLink> from;
  for (const std::size_t j : backlinks(i)) {
    from.push_back({std::string(notes_[j].head.output()), std::string(notes_[j].head.title())});
  }
  options.footer = linked_from(inputs_[i].output(), std::move(from));
  return options;
}

std::optional<SiteFragment> Site::fragment(std::size_t i, Sink& page) const {
  if (!page_.as_page) return std::nullopt;
  // The note's links as the survey read them, found by their targets: each leads where the
  // survey resolved it, unless the note has changed since.
  struct Surveyed {
    std::vector<std::string_view> targets;
    PlaceInList places;
  };
  auto surveyed = std::make_shared<Surveyed>();
  if (notes_[i].head) {
    const PackedStrings targets = notes_[i].head.facts().targets();
    surveyed->targets.assign(targets.begin(), targets.end());
  }
  return SiteFragment(
      page, [this, i, surveyed](const ItemAnchor& anchor) -> std::optional<std::string> {
        const std::string_view output = inputs_[i].output();
        if (anchor.kind == ItemAnchor::hashtag) {
          const auto at = tag_files_.find(anchor.target);
          if (at == tag_files_.end()) return std::nullopt;
          return relative_link(output, at->second);
        }
        const Note& note = notes_[i];
        if (!note.head) return std::nullopt;
        const std::size_t at = surveyed->places.find(surveyed->targets, anchor.target);
        const auto to = at != Places::none
                            ? std::optional<std::size_t>(targets_[note.first_target + at])
                            : linked_note(note.head.input().folder(), anchor.target);
        if (!to || *to == no_note) return std::nullopt;
        return relative_link(output, notes_[*to].head.output());
      });
}

RecordEntry Site::entry(std::size_t i, const Stamp& stamp, const Stamp& link, std::string title,
                        NoteFacts facts) const {
  // Its path is the one the survey made absolute.
  const std::string path = notes_[i].head ? notes_[i].head.input().str() : std::string();
  return RecordEntry{path.empty() ? absolute_path(inputs_[i].path()) : path,
                     started_ns_,
                     stamp,
                     link,
                     {},
                     std::move(title),
                     std::move(facts),
                     digest_of(i)};
}

Replacement Site::output(std::size_t i) {
  return page_at(std::string(inputs_[i].output()));
}

// The page `name` below DIR, to be written in its folder (made where missing), over a file
// only where it is tamsel's.
Replacement Site::page_at(const std::string& name) {
  mark_.before_temporaries();
  return Replacement(*folder_.open(folder_part(name), true), std::string(name_of(name)),
                     site_.output_dir + '/' + name, [this, name](const struct stat& found, int fd) {
                       return may_replace(name, found, fd);
                     });
}

bool Site::may_replace(const std::string& output, const struct stat& found, int fd) const {
  if (site_.force) return true;
  if (last_) {
    const RecordedEntry entry = last_->entries.find(output);
    if (entry && entry.output_stamp() == stamp_from(found)) return true;
  }
  if (fd >= 0 && carries_generator_mark(fd)) return true;
  const std::lock_guard hold(refused_lock_);
  refused_.push_back(output);
  return false;
}

bool Site::refused(std::string_view output) const {
  // Asked once no thread writes: sorted on the first question.
  const std::lock_guard hold(refused_lock_);
  if (!std::is_sorted(refused_.begin(), refused_.end()))
    std::sort(refused_.begin(), refused_.end());
  return std::binary_search(refused_.begin(), refused_.end(), output);
}

void Site::mark_changed(std::string_view output) {
  if (site_.again) changed_.emplace_back(output);
}

void Site::unlock() {
  mark_.remove();
  ::flock((*folder_.open("", false))->get(), LOCK_UN);
}

void Site::lock() {
  locked((*folder_.open("", false))->get(), site_.output_dir);
  mark_.make();
}

RecordedEntry Site::ReadHeads::add(std::string_view packed) {
  char* at = nullptr;
  {
    const std::lock_guard hold(lock_);
    at = blocks_.take(packed.size() + numbers_room);
  }
  std::memcpy(at, packed.data(), packed.size());
  return RecordedEntry(at);
}

char* Site::ReadHeads::at(RecordedEntry entry) noexcept {
  // Its bytes are this site's own, held writable; the view only reads them.
  return const_cast<char*>(entry.data());
}

void Site::done(std::size_t i, std::unique_ptr<RecordEntry> entry, bool converted, bool written) {
  if (written) mark_changed(inputs_[i].output());
  if (entry) {
    const std::string_view output = inputs_[i].output();
    const Note& note = notes_[i];
    // Only a head this run read may take the entry's numbers in place.
    if (note.recorded || note.as_last_read || !note.head ||
        !entries_.add_in_place(ReadHeads::at(note.head), output, *entry)) {
      entries_.add(output, *entry);
    }
  } else {
    up_to_date_.push_back(static_cast<std::uint32_t>(i));
  }
  converted_ += converted ? 1 : 0;
  ++done_;
}

// Hands on the entries of the up-to-date outputs from the last record to this one, where
// they are what they were: a run with little changed holds its record once. The entries stay
// where they lay, so what points at them (the notes' titles and facts) still does.
void Site::keep_up_to_date() {
  for (const std::uint32_t i : up_to_date_) entries_.add(notes_[i].head);
  up_to_date_ = {};
  entries_.seal();
}

bool Site::finish() {
  keep_up_to_date();
  bool ok = true;
  // The outputs of the last run that no input of this one writes, and whose inputs are
  // gone, are stale; the others stay recorded, as tamsel's.
  std::set<std::string, std::less<>>
      unlisted;  // pages kept whose inputs are gone, which the index leaves out
  if (last_) {
    RecordBook kept;  // looked for in this run's record only once all are found
    for (const RecordedEntry entry : last_->entries) {
      const std::string_view output = entry.output();
      if (written_by_input(output)) {
        // An input of this run that failed keeps the last run's entry, unless a file that is
        // not tamsel's was found at its output: that page is the user's now.
        if (!entries_.contains(output) && !refused(output)) carry(entry, kept);
        continue;
      }
      // The site's own pages are dealt with once this run's are known; a note's page where
      // this run writes the index gives way to it.
      if (entry.input().empty() || output == map_.index) continue;
      const std::string path = site_.output_dir + '/' + std::string(output);
      const std::string input = entry.input().str();
      int error = 0;
      switch (reached_.of(input, error)) {
        case InputsRead::Verdict::there:
        case InputsRead::Verdict::unread:  // said already, as an error of this run
          carry(entry, kept);
          break;
        case InputsRead::Verdict::unknown:
          // Not known to be gone: a folder on the way that may not be read, say.
          report_error(quoted_name(path) + ": kept: cannot tell whether its input " +
                       quoted_name(input) + " is gone: " + std::strerror(error));
          carry(entry, kept);
          ok = false;
          break;
        case InputsRead::Verdict::elsewhere:
          if (!site_.again)
            write_to_stderr("tamsel: note: " + quoted_name(path) + ": its input " +
                            quoted_name(input) +
                            " is gone; a run over its folder with --delete removes it\n");
          carry(entry, kept);
          unlisted.emplace(output);
          break;
        case InputsRead::Verdict::gone:
          if (!site_.delete_stale) {
            if (!site_.again)
              write_to_stderr("tamsel: note: " + quoted_name(path) + ": its input " +
                              quoted_name(input) + " is gone; --delete removes it\n");
            carry(entry, kept);
            unlisted.emplace(output);
          } else if (!remove_stale(output, entry, "its input is gone")) {
            carry(entry, kept);
            ok = false;
          }
          break;
      }
    }
    entries_.add(std::move(kept));
    entries_.seal();
  }
  ok &= write_own_pages(unlisted);
  // The site's own pages of the last run that this one has not: a tag's that no heading
  // holds now, or the index where a note's page is now.
  std::set<std::string_view> own{map_.index, map_.tags};
  for (const auto& [tag, file] : tag_files_) own.insert(file);
  if (last_) {
    for (const RecordedEntry entry : last_->entries) {
      const std::string_view output = entry.output();
      if (!entry.input().empty() || entries_.contains(output) || own.contains(output)) continue;
      ok &= remove_stale(output, entry, "no page of the site is there now");
    }
  }
  ok &= write_record();
  mark_.remove();  // no temporary file of this run is left
  say_dropped();
  if (ok && converted_ == 0 && done_ == inputs_.size() && ::isatty(STDERR_FILENO) == 1) {
    write_to_stderr("tamsel: nothing to convert: every output in " + quoted_name(site_.output_dir) +
                    " is up to date\n");
  }
  return ok;
}

// Keeps an entry of the last record `into` this one's: it still says the output is
// tamsel's, but if it was written with other settings, not that it is up to date with these,
// so it is kept as read before any time an input could have been modified, which no run
// trusts.
void Site::carry(RecordedEntry entry, RecordBook& into) const {
  if (same_settings_) return into.add(entry);
  RecordEntry kept = entry.unpacked();
  kept.read_ns = std::numeric_limits<std::int64_t>::min();
  into.add(entry.output(), kept);
}

// Removes the output where it is still the file tamsel wrote, with the stamp the record
// gives it, in DIR itself and not through a link; a file changed since is named and kept,
// and no longer tamsel's. Returns false, the error reported, where it could not be removed.
bool Site::remove_stale(std::string_view output, RecordedEntry entry, std::string_view why) {
  const std::string path = site_.output_dir + '/' + std::string(output);
  std::optional<SharedFd> folder;
  try {
    folder = folder_.open(folder_part(output), false);
  } catch (const FileError&) {
    // A link or no folder where its folder was: not what tamsel wrote there.
  }
  const std::string name(name_of(output));
  struct stat info{};
  if (!folder || ::fstatat((*folder)->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return true;  // already gone
  }
  if (!S_ISREG(info.st_mode) || stamp_from(info) != entry.output_stamp()) {
    write_to_stderr("tamsel: note: " + quoted_name(path) +
                    ": changed since tamsel wrote it; kept\n");
    return true;
  }
  if (::unlinkat((*folder)->get(), name.c_str(), 0) != 0) {
    report_error(quoted_name(path) + ": cannot remove: " + std::strerror(errno));
    return false;
  }
  write_to_stderr("tamsel: removed " + quoted_name(path) + ": " + std::string(why) + "\n");
  mark_changed(output);
  if (::fsync((*folder)->get()) != 0) {
    report_error(quoted_name(folder_of(path)) +
                 ": cannot write into folder: " + std::strerror(errno));
    return false;
  }
  remove_empty_folders(output);
  return true;
}

// Removes the folders of `output` that removing it left empty, deepest first.
void Site::remove_empty_folders(std::string_view output) {
  for (std::string_view folder = folder_part(output); !folder.empty();
       folder = folder_part(folder)) {
    std::optional<SharedFd> parent;
    try {
      parent = folder_.open(folder_part(folder), false);
    } catch (const FileError&) {
      return;
    }
    if (!parent ||
        ::unlinkat((*parent)->get(), std::string(name_of(folder)).c_str(), AT_REMOVEDIR) != 0) {
      return;
    }
    folder_.forget(folder);
    ::fsync((*parent)->get());
  }
}

// Writes a page of the site's own to `out`: its head, `body` and its tail.
void Site::write_own_page(Sink& out, std::string_view name, std::string_view title,
                          const std::function<void(Sink&)>& body) const {
  out.write(page_head(title, "", page_.css_url, true, page_header(name, map_, false)));
  body(out);
  out.write(page_tail());
}

std::string Site::index_title() const {
  if (!page_.title.empty()) return page_.title;
  std::string folder;
  try {
    folder = absolute_path(site_.output_dir);
  } catch (const FileError&) {
    folder = site_.output_dir;
  }
  return valid_utf8(name_of(folder));
}

// The site's own pages: each with a digest of what it is made of, which the record keeps, so
// that a page whose makings are as they were is not made again; then those made, written.
bool Site::write_own_pages(const std::set<std::string, std::less<>>& unlisted) {
  struct Own {
    std::string name;
    std::string title;  // the index's, or the tag's name, which the record keeps
    Digest digest;
    std::size_t headings = 0;  // a tag's
    bool make = true;
  };
  std::vector<Own> own;
  Digest site;
  site.add(map_.home).add(map_.index).add(map_.tags).add(page_.css_url);
  std::map<std::string_view, std::size_t> by_tag;  // its place in `own`
  for (const auto& [tag, file] : tag_files_) {
    by_tag.emplace(tag, own.size());
    own.push_back({file, tag, site, 0, true});
  }
  for (const Note& note : notes_) {
    if (!note.head) continue;
    for (const FactsView::Tagged& heading : note.head.facts().tagged()) {
      for (const std::string_view tag : heading.tags) {
        Own& page = own[by_tag.at(tag)];
        page.digest.add(note.head.output()).add(note.head.title()).add(heading.text);
        ++page.headings;
      }
    }
  }
  const std::size_t tags = own.size();
  if (!map_.tags.empty()) {
    Own index{map_.tags, "", site, 0, true};
    for (std::size_t i = 0; i < tags; ++i) {
      index.digest.add(own[i].title).add(own[i].name).add(own[i].headings);
    }
    own.push_back(std::move(index));
  }
  // The notes the index lists, by the entries of this run's record.
  const auto listed = [&](RecordedEntry entry) {
    return !entry.input().empty() && !unlisted.contains(entry.output());
  };
  if (!map_.index.empty()) {
    Own index{map_.index, index_title(), site, 0, true};
    index.digest.add(index.title);
    for (const RecordedEntry entry : entries_) {
      if (listed(entry))
        index.digest.add(entry.output()).add(entry.title()).add(entry.facts().items());
    }
    own.push_back(std::move(index));
  }
  // The entries of the pages, added to this run's record once they are all made, as the
  // index is made from it.
  RecordBook pages;
  // What the record says of each, where it may be left as it is.
  for (Own& page : own) {
    if (!trusted_) continue;
    const RecordedEntry entry = last_->entries.find(page.name);
    if (!entry || !entry.input().empty() || entry.digest() != page.digest.value() ||
        entry.title() != page.title) {
      continue;
    }
    struct stat info{};
    const std::string path = site_.output_dir + '/' + page.name;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        stamp_from(info) == entry.output_stamp()) {
      page.make = false;
      pages.add(entry);
    }
  }
  // The headings of the tag pages to make, from one pass over the notes, by where they are
  // (8 bytes a heading): a page's list is copied out of them as it is written, one page at a
  // time, as a first run makes every tag's page.
  struct Held {
    std::uint32_t note;     // in `notes_`
    std::uint32_t heading;  // of its tagged headings
  };
  std::map<std::string_view, std::vector<Held>> tagged;
  for (std::size_t i = 0; i < tags; ++i) {
    if (own[i].make) tagged[own[i].title];
  }
  if (!tagged.empty()) {
    for (std::size_t n = 0; n < notes_.size(); ++n) {
      if (!notes_[n].head) continue;
      std::uint32_t k = 0;
      for (const FactsView::Tagged& heading : notes_[n].head.facts().tagged()) {
        for (const std::string_view tag : heading.tags) {
          if (const auto at = tagged.find(tag); at != tagged.end())
            at->second.push_back({static_cast<std::uint32_t>(n), k});
        }
        ++k;
      }
    }
  }
  const auto tagged_notes = [&](std::string_view tag) {
    std::vector<TaggedNote> notes;
    const auto node = tagged.extract(tag);
    for (const Held& held : node.mapped()) {
      const Note& note = notes_[held.note];
      if (notes.empty() || notes.back().page.output != note.head.output()) {
        notes.push_back({{std::string(note.head.output()), std::string(note.head.title())}, {}});
      }
      auto heading = note.head.facts().tagged().begin();
      for (std::uint32_t k = 0; k < held.heading; ++k) ++heading;
      notes.back().headings.emplace_back((*heading).text);
    }
    return notes;
  };
  std::vector<TagCount> counts;
  for (std::size_t i = 0; i < tags; ++i) {
    counts.push_back({own[i].title, own[i].name, own[i].headings});
  }
  // Each page made as it is written, and let go of then: a tag that every note has, or the
  // index, is as large as the tree's list of its notes, and is held alone.
  const auto write_content = [&](const Own& page, Sink& out) {
    if (&page < own.data() + tags) {
      write_own_page(out, page.name, "#" + page.title, [&](Sink& body) {
        body.write(tag_list(page.name, tagged_notes(page.title)));
      });
    } else if (page.name == map_.tags) {
      write_own_page(out, page.name, "Tags",
                     [&](Sink& body) { body.write(tag_index_list(page.name, std::move(counts))); });
    } else {
      write_own_page(out, page.name, page.title,
                     [&](Sink& body) { write_index_list(body, page.name, entries_, listed); });
    }
  };
  // Written a batch at a time, each put in place together.
  bool ok = true;
  constexpr std::size_t batch = 256;
  std::vector<Own*> made;
  for (Own& page : own) {
    if (page.make) made.push_back(&page);
  }
  for (std::size_t first = 0; first < made.size(); first += batch) {
    const std::size_t end = std::min(made.size(), first + batch);
    std::vector<std::optional<Replacement>> files(end - first);
    std::vector<std::string> errors(end - first);
    for (std::size_t i = first; i < end; ++i) {
      const std::string& name = made[i]->name;
      try {
        auto& file = files[i - first];
        file.emplace(page_at(name));
        write_content(*made[i], *file);
        file->close();
      } catch (const FileError& e) {
        errors[i - first] = e.what();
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
    for (std::size_t i = 0; i < files.size(); ++i) {
      Own& page = *made[first + i];
      try {
        if (!errors[i].empty()) throw FileError(errors[i]);
        if (!files[i]->unchanged()) mark_changed(page.name);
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
  }
  entries_.add(std::move(pages));
  entries_.seal();
  return ok;
}

// One line for the headings that made no item, which the pages do not show.
void Site::say_dropped() const {
  std::size_t headings = 0;
  std::size_t notes = 0;
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const RecordedEntry entry = entries_.find(inputs_[i].output());
    if (!entry || entry.input().empty() || entry.facts().dropped() == 0) continue;
    headings += entry.facts().dropped();
    ++notes;
  }
  if (headings == 0) return;
  if (site_.again && last_) {
    // Said again only where it changed.
    std::size_t before = 0;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      if (const RecordedEntry entry = last_->entries.find(inputs_[i].output())) {
        before += entry.facts().dropped();
      }
    }
    if (before == headings) return;
  }
  write_to_stderr("tamsel: " + std::to_string(headings) +
                  (headings == 1 ? " heading in " : " headings in ") + std::to_string(notes) +
                  (notes == 1 ? " note makes" : " notes make") + " no item; tamsel --check " +
                  site_.named + " names them\n");
}

// Whether this run's record says what the last one said: every entry it had is in this one,
// unchanged, and no more.
bool Site::same_as_last() const {
  return entries_ == last_->entries;
}

bool Site::write_record() {
  // A run that wrote nothing where there was no record leaves none; a record that would say
  // what it says is left as it is.
  if (entries_.empty() && !last_) return true;
  if (last_ && same_settings_ && same_as_last()) return true;
  try {
    // tamsel's own name in DIR: any regular file there is replaced.
    const std::string name(record_name);
    mark_.before_temporaries();
    Replacement file(*folder_.open("", false), name, site_.output_dir + '/' + name, {});
    write_record_text(settings_, entries_, file);
    file.close();
    if (!file.unchanged()) {
      file.flush();
      file.commit();
      file.flush_folder();
    }
  } catch (const FileError& e) {
    report_error(e.what());
    return false;
  }
  return true;
}

}  // namespace tamsel::cli
