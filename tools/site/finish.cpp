// The last stage of a site build: the outputs of the last run whose notes are gone, the
// site's own pages, the record, and the line for the headings that made no item.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>

#include "io/names.hpp"
#include "io/paths.hpp"
#include "own_pages.hpp"
#include "site.hpp"
#include "site_state.hpp"

namespace tamsel::cli {
namespace {

// Hands on the entries of the up-to-date outputs from the last record to this one, where
// they are what they were: a run with little changed holds its record once. The entries stay
// where they lay, so what points at them (the notes' titles and facts) still does.
void keep_up_to_date(SiteState& site) {
  for (const std::uint32_t i : site.up_to_date) site.entries.add(*site.notes[i].entry());
  site.up_to_date = {};
  site.entries.seal();
}

// Keeps an entry of the last record `into` this one's: it still says the output is
// tamsel's, but if it was written with other settings, not that it is up to date with these,
// so it is kept as read before any time an input could have been modified, which no run
// trusts.
void carry(const SiteState& site, RecordedEntry entry, RecordBook& into) {
  if (site.same_settings) return into.add(entry);
  RecordEntry kept = entry.unpacked();
  kept.read_ns = std::numeric_limits<std::int64_t>::min();
  into.add(entry.output(), kept);
}

// Removes the folders of `output` that removing it left empty, deepest first.
void remove_empty_folders(SiteState& site, std::string_view output) {
  for (std::string_view folder = folder_part(output); !folder.empty();
       folder = folder_part(folder)) {
    std::optional<SharedFd> parent;
    try {
      parent = site.folder.open(folder_part(folder), false);
    } catch (const FileError&) {
      return;
    }
    if (!parent ||
        ::unlinkat((*parent)->get(), std::string(name_of(folder)).c_str(), AT_REMOVEDIR) != 0) {
      return;
    }
    site.folder.forget(folder);
    ::fsync((*parent)->get());
  }
}

// Removes the output where it is still the file tamsel wrote, with the stamp the record
// gives it, in DIR itself and not through a link; a file changed since is named and kept,
// and no longer tamsel's. Says why it went (`why`), unless that is empty. Returns false, the
// error reported, where it could not be removed.
bool remove_stale(SiteState& site, std::string_view output, RecordedEntry entry,
                  std::string_view why) {
  const std::string path = site.path_of(output);
  std::optional<SharedFd> folder;
  try {
    folder = site.folder.open(folder_part(output), false);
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
  if (!why.empty()) {
    write_to_stderr("tamsel: removed " + quoted_name(path) + ": " + std::string(why) + "\n");
  }
  if (!why.empty()) site.mark_removed(output);
  if (::fsync((*folder)->get()) != 0) {
    report_error(quoted_name(folder_of(path)) +
                 ": cannot write into folder: " + std::strerror(errno));
    return false;
  }
  remove_empty_folders(site, output);
  return true;
}

// The output `output` of the last run, which no input of this one writes, of a note at
// `input`: kept and recorded again, or removed, by what this run knows of the note. Returns
// false where an error was reported.
bool keep_or_remove(SiteState& site, RecordedEntry entry, RecordBook& kept) {
  const std::string_view output = entry.output();
  const std::string path = site.path_of(output);
  const std::string input = entry.input().str();
  int error = 0;
  const auto gone = [&](std::string_view then) {
    if (!site.site.again) {
      write_to_stderr("tamsel: note: " + quoted_name(path) + ": its input " + quoted_name(input) +
                      " is gone; " + std::string(then) + "\n");
    } else if (!site.site.said_gone.contains(output)) {
      site.changes.left.emplace_back(output);  // its line says it, once
    }
    carry(site, entry, kept);
    site.unlisted.emplace(output);
  };
  switch (site.reached.of(input, error)) {
    case InputsRead::Verdict::there:
    case InputsRead::Verdict::unread:  // said already, as an error of this run
      carry(site, entry, kept);
      return true;
    case InputsRead::Verdict::unknown:
      // Not known to be gone: a folder on the way that may not be read, say.
      report_error(quoted_name(path) + ": kept: cannot tell whether its input " +
                   quoted_name(input) + " is gone: " + std::strerror(error));
      carry(site, entry, kept);
      return false;
    case InputsRead::Verdict::elsewhere:
      gone("a run over its folder with --delete removes it");
      return true;
    case InputsRead::Verdict::gone:
      // A note renamed leaves a page that leads to its new one in its old page's place.
      if (site.renamed.contains(output)) return true;
      if (!site.site.delete_stale) {
        gone("--delete removes it");
        return true;
      }
      if (remove_stale(site, output, entry, "its input is gone")) return true;
      carry(site, entry, kept);
      return false;
  }
  return true;
}

// A file the last run copied into the site that no note links to now (or that is no longer
// to be copied): removed with --delete, or else kept and recorded again, and said.
bool keep_or_remove_copy(SiteState& site, RecordedEntry entry, RecordBook& kept) {
  const std::string_view output = entry.output();
  if (site.site.delete_stale) {
    if (remove_stale(site, output, entry, "no note of the site links to it")) return true;
    carry(site, entry, kept);
    return false;
  }
  if (!site.site.again) {
    write_to_stderr("tamsel: note: " + quoted_name(site.path_of(output)) +
                    ": no note of the site links to it; --delete removes it\n");
  }
  carry(site, entry, kept);
  return true;
}

// The notes of the last run whose inputs are gone and which this run finds again at a new
// path, each once: the same file (by its device and inode, as `mv` leaves it) or, failing
// that, the same lines (by their digest, as a copy and a removal leave them), where only one
// gone note and one new one have them.
void find_renames(SiteState& site) {
  // A renamed note is new to the record, and so was converted: a run that converted none has
  // none, and need not look at the last record's notes for one.
  if (!site.last || site.converted == 0) return;
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  std::map<Key, std::vector<std::string_view>> gone_files, new_files, gone_lines, new_lines;
  for (const RecordedEntry entry : site.last->entries) {
    const std::string_view output = entry.output();
    if (entry.input().empty() || entry.facts().copied() || site.written_by_input(output)) continue;
    int error = 0;
    if (site.reached.of(entry.input().str(), error) != InputsRead::Verdict::gone) continue;
    const Stamp stamp = entry.input_stamp();
    gone_files[{stamp.device, stamp.inode}].push_back(output);
    gone_lines[{entry.facts().content(), 0}].push_back(output);
  }
  if (gone_files.empty()) return;
  for (const RecordedEntry entry : site.entries) {
    if (entry.input().empty() || entry.facts().copied() ||
        site.last->entries.contains(entry.output())) {
      continue;
    }
    const Stamp stamp = entry.input_stamp();
    new_files[{stamp.device, stamp.inode}].push_back(entry.output());
    new_lines[{entry.facts().content(), 0}].push_back(entry.output());
  }
  const auto pair_up = [&](const auto& gone, const auto& found) {
    for (const auto& [key, old_pages] : gone) {
      const auto at = found.find(key);
      if (old_pages.size() != 1 || at == found.end() || at->second.size() != 1) continue;
      const std::string_view new_page = at->second.front();
      const bool taken = std::any_of(site.renamed.begin(), site.renamed.end(),
                                     [&](const auto& rename) { return rename.second == new_page; });
      if (!taken) site.renamed.emplace(old_pages.front(), new_page);
    }
  };
  pair_up(gone_files, new_files);
  pair_up(gone_lines, new_lines);
}

// The outputs of the last run that no input of this one writes, and whose inputs are gone,
// are stale; the others stay recorded, as tamsel's. Returns false where an error was reported.
bool carry_the_last_record(SiteState& site) {
  if (!site.last) return true;
  bool ok = true;
  RecordBook kept;  // looked for in this run's record only once all are found
  for (const RecordedEntry entry : site.last->entries) {
    const std::string_view output = entry.output();
    if (const std::size_t i = site.outputs.find(output, site.output_of_input());
        i != Places::none) {
      // The page of a note now left out is the site's own, and goes with or without --delete.
      if (site.notes[i].left_out) {
        if (!remove_stale(site, output, entry, "its note is left out of the site")) {
          carry(site, entry, kept);
          ok = false;
        }
        continue;
      }
      // An input of this run that failed keeps the last run's entry, unless a file that is
      // not tamsel's was found at its output: that page is the user's now.
      if (!site.entries.contains(output) && !site.refused(output)) carry(site, entry, kept);
      continue;
    }
    // The site's own pages are dealt with once this run's are known; a note's page where
    // this run writes the index gives way to it.
    if (entry.input().empty() || output == site.map.index) continue;
    if (entry.facts().copied()) {
      if (!site.entries.contains(output)) ok &= keep_or_remove_copy(site, entry, kept);
      continue;
    }
    ok &= keep_or_remove(site, entry, kept);
  }
  site.entries.add(std::move(kept));
  site.entries.seal();
  return ok;
}

// The site's own pages of the last run that this one has not: a tag's that no heading holds
// now, or the index where a note's page is now.
bool remove_stale_own_pages(SiteState& site) {
  if (!site.last) return true;
  const std::vector<std::string> names = own_page_names(site);
  const std::set<std::string_view> own(names.begin(), names.end());
  bool ok = true;
  for (const RecordedEntry entry : site.last->entries) {
    const std::string_view output = entry.output();
    if (!entry.input().empty() || site.entries.contains(output) || own.contains(output)) continue;
    // The search's data comes and goes with the words of the notes, unsaid.
    ok &= remove_stale(site, output, entry,
                       search_data(output) ? "" : "no page of the site is there now");
  }
  return ok;
}

bool write_record(SiteState& site) {
  // A run that wrote nothing where there was no record leaves none; a record that would say
  // what it says is left as it is.
  if (site.entries.empty() && !site.last) return true;
  if (site.last && site.same_settings && site.entries == site.last->entries) return true;
  try {
    // tamsel's own name in DIR: any regular file there is replaced.
    const std::string name(record_name);
    site.mark.before_temporaries();
    Replacement file(*site.folder.open("", false), name, site.path_of(name), {});
    write_record_text(site.settings, site.entries, file);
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

// The headings of `inputs` that made no item by the entries of `book`: how many, and in how
// many notes.
std::pair<std::size_t, std::size_t> dropped_in(const InputList& inputs, const RecordBook& book) {
  std::size_t headings = 0;
  std::size_t notes = 0;
  for (const Input& input : inputs) {
    const RecordedEntry entry = book.find(input.output());
    if (!entry || entry.input().empty() || entry.facts().dropped() == 0) continue;
    headings += entry.facts().dropped();
    ++notes;
  }
  return {headings, notes};
}

// One line for the headings that made no item, which the pages do not show; said again by
// --watch only where it changed.
void say_dropped(const SiteState& site) {
  const auto [headings, notes] = dropped_in(site.inputs, site.entries);
  if (headings == 0) return;
  if (site.site.again && site.last &&
      dropped_in(site.inputs, site.last->entries).first == headings) {
    return;
  }
  write_to_stderr("tamsel: " + std::to_string(headings) +
                  (headings == 1 ? " heading in " : " headings in ") + std::to_string(notes) +
                  (notes == 1 ? " note makes" : " notes make") + " no item; tamsel --check " +
                  site.site.named + " names them\n");
}

}  // namespace

BuiltSite LinkedSite::finish() && {
  SiteState& site = *state_;
  keep_up_to_date(site);
  bool ok = copy_attachments(site);
  find_renames(site);
  ok &= carry_the_last_record(site);
  ok &= write_own_pages(site);
  ok &= remove_stale_own_pages(site);
  ok &= write_record(site);
  site.mark.remove();  // no temporary file of this run is left
  say_dropped(site);
  if (ok && site.converted == 0 && site.done == site.inputs.size() &&
      ::isatty(STDERR_FILENO) == 1) {
    write_to_stderr("tamsel: nothing to convert: every output in " +
                    quoted_name(site.site.output_dir) + " is up to date\n");
  }
  return BuiltSite(std::move(*this), ok);
}

const WatchedChanges& BuiltSite::changes() const noexcept {
  return site_.state_->changes;
}

const std::set<std::string, std::less<>>& BuiltSite::gone() const noexcept {
  return site_.state_->unlisted;
}

void BuiltSite::unlock() {
  SiteState& site = *site_.state_;
  site.mark.remove();
  ::flock((*site.folder.open("", false))->get(), LOCK_UN);
}

LinkedSite& BuiltSite::relock() {
  SiteState& site = *site_.state_;
  locked((*site.folder.open("", false))->get(), site.site.output_dir);
  site.mark.make();
  return site_;
}

}  // namespace tamsel::cli
