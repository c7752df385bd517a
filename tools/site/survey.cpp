// The first stage of a site build: DIR opened and locked, the last record read, the files
// looked at once, and what each note says to the others read where the record cannot say it.
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "build_id.hpp"
#include "clashes.hpp"
#include "convert/dates.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"
#include "note_reader.hpp"
#include "org_lines.hpp"
#include "site.hpp"
#include "site_state.hpp"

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
  // The headings with these tags are left out of the pages.
  settings += "\nexclude-tags";
  for (const std::string& tag : site.exclude_tags) settings += " " + tag;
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

// A tick of the clock that stamped `stamp`: whole seconds where no part of a second shows
// (two, for FAT), too little to matter where one does.
std::int64_t tick_of(const Stamp& stamp) {
  const bool coarse = stamp.modified_ns % second_ns == 0 && stamp.changed_ns % second_ns == 0;
  return coarse ? 2 * second_ns : 0;
}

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

// The record's entry for input `i` stays the note's where it says that the output is still
// the file it stamped, looked at by its path (through a link the file found is not the one
// recorded), and the input was not changed in a tick of the run that read it; it is the
// input's once the input is found as stamped too.
void found_output(SiteState& site, std::size_t i, const Looked& output) {
  const Input& input = site.inputs[i];
  if (!site.trusted || input.from_stdin()) return;
  const RecordedEntry entry = site.last->entries.find(input.output());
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
  site.notes[i] = {entry, 0, Note::From::record};  // until the input is found so too
}

void found_input(SiteState& site, std::size_t i, const Looked& input) {
  Note& note = site.notes[i];
  if (const auto entry = note.entry(); entry && as_stamped(site.inputs[i], input, *entry)) {
    note.from = Note::From::recorded;
  }
}

// The last record's entry for input `i`, where it was written from that input.
RecordedEntry last_entry_of(const SiteState& site, std::size_t i) {
  if (!site.last) return {};
  const RecordedEntry entry = site.last->entries.find(site.inputs[i].output());
  try {
    if (entry && entry.input() == absolute_path(site.inputs[i].path())) return entry;
  } catch (const FileError&) {
  }
  return {};
}

}  // namespace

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

SiteState::SiteState(const SiteSettings& site_settings, const PageSettings& page_settings,
                     const InputList& run_inputs, unsigned run_jobs)
    : site(site_settings),
      page(page_settings),
      inputs(run_inputs),
      reached(run_inputs),
      jobs(run_jobs),
      folder(site_settings.output_dir),
      mark((*folder.open("", false))->get(), site_settings.output_dir,
           locked((*folder.open("", false))->get(), site_settings.output_dir)),
      settings(settings_of(site_settings, page_settings)),
      started_ns(cli::started_ns(mark.made_ns())) {
  outputs.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) outputs.add(i, output_of_input());
  notes.resize(inputs.size());
  const std::string record = path_of(record_name);
  try {
    last = read_record(site.output_dir, jobs);
  } catch (const std::runtime_error& e) {
    write_to_stderr("tamsel: note: " + quoted_name(record) + ": not a record tamsel can use (" +
                    e.what() + "); converting everything\n");
    return;
  }
  if (!last) return;
  same_settings = last->settings == settings;
  trusted = same_settings && !site.force;
  if (!same_settings && !site.force) {
    write_to_stderr(
        "tamsel: note: converting everything: the options or the build of tamsel "
        "differ from those " +
        quoted_name(record) + " was written with\n");
  }
}

EntryHead ReadHeads::add(std::string_view packed) {
  char* at = nullptr;
  {
    const std::lock_guard hold(lock_);
    at = blocks_.take(packed.size() + numbers_room);
  }
  std::memcpy(at, packed.data(), packed.size());
  return EntryHead(at);
}

char* ReadHeads::at(EntryHead head) noexcept {
  // Its bytes are this site's own, held writable; the view only reads them.
  return const_cast<char*>(head.data());
}

SiteSurvey::SiteSurvey(const SiteSettings& site, const PageSettings& page, const InputList& inputs,
                       unsigned jobs)
    : state_(std::make_unique<SiteState>(site, page, inputs, jobs)) {}

SiteSurvey::SiteSurvey(SiteSurvey&&) noexcept = default;
SiteSurvey::~SiteSurvey() = default;

bool SiteSurvey::look() {
  SiteState& site = *state_;
  const Looks told{[&](std::size_t i, const Looked& output) { found_output(site, i, output); },
                   [&](std::size_t i, const Looked& input) { found_input(site, i, input); }};
  return !outputs_are_inputs(site.inputs, site.site, site.jobs, &told);
}

void SiteSurvey::read(std::size_t i) {
  SiteState& site = *state_;
  const Input& input = site.inputs[i];
  Note& note = site.notes[i];
  if (note.from == Note::From::recorded) return;
  note = {};                       // no longer the record's entry
  if (input.from_stdin()) return;  // standard input is read once
  // Fragments link nowhere but where the converter leads them.
  if (!site.page.as_page) return;
  // A note that cannot be read is what the last build made of it: its links, tags and
  // backlinks stay, as its page does; converting it fails, and says why.
  const auto as_last_read = [&] {
    const RecordedEntry entry = last_entry_of(site, i);
    if (entry) note = {entry, 0, Note::From::last_read};
  };
  if (!input.error().empty()) return as_last_read();
  try {
    const std::string given = input.path();
    const std::string path = absolute_path(given);
    InputFile in(given, input.name());
    KeptLines kept(site.site.exclude_tags);
    NoteReader reader;
    std::string kept_lines;
    const std::string title =
        survey_note(in, cli::page_options(site.page, site.site.index, input, true),
                    [&](std::string_view lines) { reader.read(kept.keep(lines, kept_lines)); });
    std::string packed;
    const std::int64_t modified = in.stamp() ? seconds_of(in.stamp()->modified_ns) : 0;
    const RecordedEntry last = last_entry_of(site, i);
    append_entry_head(
        packed, input.output(), path, title,
        reader.take(last ? std::optional(last.facts()) : std::nullopt, modified).view());
    note = {site.read.add(packed), 0, Note::From::read};
  } catch (const FileError&) {
    as_last_read();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace tamsel::cli
