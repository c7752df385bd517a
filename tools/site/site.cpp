#include "site.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "build_id.hpp"
#include "convert/page.hpp"
#include "index.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"
#include "io/temporaries.hpp"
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
// one by up to a tick) and the time a file made in `folder` is stamped with, which a
// filesystem with its own clock (a server's) or coarse timestamps (whole seconds) sets: a
// file modified after this moment, on the machine or on that filesystem, has a time no
// earlier than it.
std::int64_t started_ns(int folder) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  std::int64_t started = std::int64_t{now.tv_sec} * second_ns + now.tv_nsec;
  std::string probe = ".tamsel-clock.XXXXXX";
  const Fd file(temporaries::create(folder, probe, 0600));
  struct stat info{};
  if (file.get() >= 0 && ::fstat(file.get(), &info) == 0) {
    started = std::min(started, stamp_from(info).changed_ns);
  }
  if (file.get() >= 0) temporaries::remove(folder, probe);
  return started;
}

// A tick of the clock that stamped `stamp`: whole seconds where no part of a second shows
// (two, for FAT), too little to matter where one does.
std::int64_t tick_of(const Stamp& stamp) {
  const bool coarse = stamp.modified_ns % second_ns == 0 && stamp.changed_ns % second_ns == 0;
  return coarse ? 2 * second_ns : 0;
}

}  // namespace

Site::Site(const SiteSettings& site, const PageSettings& page)
    : site_(site),
      page_(page),
      folder_(site.output_dir),
      settings_(settings_of(site, page)),
      started_ns_(started_ns((*folder_.open("", false))->get())) {
  const std::string record = site.output_dir + '/' + std::string(record_name);
  try {
    last_ = read_record(site.output_dir);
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

const RecordEntry* Site::up_to_date(const Input& input) {
  if (!trusted_ || input.path == "-") return nullptr;
  const auto at = last_->entries.find(input.output);
  if (at == last_->entries.end()) return nullptr;
  const RecordEntry& entry = at->second;
  if (entry.input != absolute_path(input.path)) return nullptr;
  // Racily clean: changed, or stamped, within a tick of the run that read it, an input may
  // have changed again after it was read with nothing in its stamp to show it.
  for (const Stamp& stamp : {entry.input_stamp, entry.link_stamp}) {
    if (stamp == Stamp{}) continue;  // no link
    const auto last_change = std::max(stamp.modified_ns, stamp.changed_ns);
    if (last_change + tick_of(stamp) >= entry.read_ns) return nullptr;
  }
  // The input itself, and where it is a link, the file it leads to.
  struct stat info{};
  if (::lstat(input.path.c_str(), &info) != 0) return nullptr;
  if (S_ISLNK(info.st_mode)) {
    if (stamp_from(info) != entry.link_stamp || stamp_of(input.path) != entry.input_stamp) {
      return nullptr;
    }
  } else if (entry.link_stamp != Stamp{} || !S_ISREG(info.st_mode) ||
             stamp_from(info) != entry.input_stamp) {
    return nullptr;
  }
  // Only looked at, so by its path: through a link the file found is not the one recorded.
  const std::string output = site_.output_dir + '/' + input.output;
  if (::lstat(output.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      stamp_from(info) != entry.output_stamp) {
    return nullptr;
  }
  return &entry;
}

RecordEntry Site::entry(const Input& input, const Stamp& stamp, const Stamp& link,
                        std::string title) const {
  return RecordEntry{absolute_path(input.path), started_ns_, stamp, link, {}, std::move(title)};
}

Replacement Site::output(const Input& input) {
  const auto folder = folder_.open(folder_part(input.output), true);
  return Replacement(*folder, std::string(name_of(input.output)),
                     site_.output_dir + '/' + input.output,
                     [this, output = input.output](const struct stat& found, int fd) {
                       return may_replace(output, found, fd);
                     });
}

bool Site::may_replace(const std::string& output, const struct stat& found, int fd) const {
  if (site_.force) return true;
  if (last_) {
    const auto at = last_->entries.find(output);
    if (at != last_->entries.end() && at->second.output_stamp == stamp_from(found)) return true;
  }
  return fd >= 0 && carries_generator_mark(fd);
}

void Site::done(const Input& input, RecordEntry entry, bool converted) {
  entries_.insert_or_assign(input.output, std::move(entry));
  converted_ += converted ? 1 : 0;
  ++done_;
}

bool Site::finish(const std::vector<Input>& inputs) {
  bool ok = true;
  // The outputs of the last run that no input of this one writes, and whose inputs are
  // gone, are stale; the others stay recorded, as tamsel's.
  std::set<std::string_view> written;
  for (const Input& input : inputs) written.insert(input.output);
  std::set<std::string> unlisted;  // pages kept whose inputs are gone, which the index leaves out
  if (last_) {
    for (const auto& [output, entry] : last_->entries) {
      if (written.contains(output)) {
        // An input of this run that failed keeps the last run's entry.
        if (!entries_.contains(output)) entries_.emplace(output, carried(entry));
        continue;
      }
      // A note's page where this run writes the index: the index takes its place.
      if (site_.index && output == "index.html") continue;
      const std::string path = site_.output_dir + '/' + output;
      struct stat info{};
      if (::lstat(entry.input.c_str(), &info) == 0) {
        entries_.emplace(output, carried(entry));
      } else if (errno != ENOENT && errno != ENOTDIR) {
        // Not known to be gone: a folder on the way that may not be read, say.
        report_error(quoted_name(path) + ": kept: cannot tell whether its input " +
                     quoted_name(entry.input) + " is gone: " + std::strerror(errno));
        entries_.emplace(output, carried(entry));
        ok = false;
      } else if (!site_.delete_stale) {
        write_to_stderr("tamsel: note: " + quoted_name(path) + ": its input " +
                        quoted_name(entry.input) + " is gone; --delete removes it\n");
        entries_.emplace(output, carried(entry));
        unlisted.insert(output);
      } else if (!remove_stale(output, entry)) {
        entries_.emplace(output, carried(entry));
        ok = false;
      }
    }
  }
  if (site_.index) ok &= write_index(unlisted);
  ok &= write_record();
  if (ok && converted_ == 0 && done_ == inputs.size() && ::isatty(STDERR_FILENO) == 1) {
    write_to_stderr("tamsel: nothing to convert: every output in " + quoted_name(site_.output_dir) +
                    " is up to date\n");
  }
  return ok;
}

// An entry of the last record kept in this one: it still says the output is tamsel's, but
// if it was written with other settings, not that it is up to date with these, so it is
// kept as read before any time an input could have been modified, which no run trusts.
RecordEntry Site::carried(const RecordEntry& entry) const {
  if (same_settings_) return entry;
  RecordEntry kept = entry;
  kept.read_ns = std::numeric_limits<std::int64_t>::min();
  return kept;
}

// Removes the output where it is still the file tamsel wrote, with the stamp the record
// gives it, in DIR itself and not through a link; a file changed since is named and kept,
// and no longer tamsel's. Returns false, the error reported, where it could not be removed.
bool Site::remove_stale(const std::string& output, const RecordEntry& entry) {
  const std::string path = site_.output_dir + '/' + output;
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
  if (!S_ISREG(info.st_mode) || stamp_from(info) != entry.output_stamp) {
    write_to_stderr("tamsel: note: " + quoted_name(path) +
                    ": changed since tamsel wrote it; kept\n");
    return true;
  }
  if (::unlinkat((*folder)->get(), name.c_str(), 0) != 0) {
    report_error(quoted_name(path) + ": cannot remove: " + std::strerror(errno));
    return false;
  }
  write_to_stderr("tamsel: removed " + quoted_name(path) + ": its input is gone\n");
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

// A file of DIR itself written whole, and left as it is when it would not change; a page
// only over a file tamsel may replace, the record over any regular file.
bool Site::write_whole(const std::string& name, std::string_view content, bool page) {
  try {
    MayReplace tamsels;
    if (page) {
      tamsels = [this, name](const struct stat& found, int fd) {
        return may_replace(name, found, fd);
      };
    }
    Replacement file(*folder_.open("", false), name, site_.output_dir + '/' + name,
                     std::move(tamsels));
    file.write(content);
    file.close();
    if (file.unchanged()) return true;
    file.flush();
    file.commit();
    file.flush_folder();
  } catch (const FileError& e) {
    report_error(e.what());
    return false;
  }
  return true;
}

bool Site::write_index(const std::set<std::string>& unlisted) {
  std::vector<IndexEntry> pages;
  for (const auto& [output, entry] : entries_) {
    if (!unlisted.contains(output)) pages.push_back({output, entry.title});
  }
  std::string title = page_.title;
  if (title.empty()) {
    std::string folder;
    try {
      folder = absolute_path(site_.output_dir);
    } catch (const FileError&) {
      folder = site_.output_dir;
    }
    title = valid_utf8(name_of(folder));
  }
  std::string page = page_head(title, "", page_.css_url, true);
  page += index_list(std::move(pages));
  page += page_tail();
  return write_whole("index.html", page, true);
}

bool Site::write_record() {
  // A run that wrote nothing where there was no record leaves none.
  if (entries_.empty() && !last_) return true;
  return write_whole(std::string(record_name), record_text(Record{settings_, entries_}), false);
}

}  // namespace tamsel::cli
