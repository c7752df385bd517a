#include "site.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>
#include <stdexcept>

#include "convert/page.hpp"
#include "index.hpp"
#include "io/names.hpp"
#include "io/outputs.hpp"
#include "io/paths.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

// The time by the clock the kernel stamps files with, which lags the precise one by up to a
// tick: a file modified after this moment has a modification time no earlier than it.
std::int64_t file_system_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// What an output depends on besides its input: tamsel itself and the options that shape it.
std::string settings_of(const SiteSettings& site, const PageSettings& page) {
  std::string settings = std::string("tamsel ") + TAMSEL_VERSION;
  settings += page.as_page ? "\npage" : "\nfragment";
  settings += "\ncss " + page.css_url;
  // With --index, --title names the index, which is written on every run.
  if (!site.index) settings += "\ntitle " + page.title;
  return settings;
}

std::string real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Removes the folders of `output` below `root` that removing it left empty, deepest first.
void remove_empty_folders(const std::string& root, std::string_view output) {
  for (auto slash = output.rfind('/'); slash != std::string_view::npos && slash != 0;
       slash = output.rfind('/', slash - 1)) {
    const std::string folder = root + '/' + std::string(output.substr(0, slash));
    if (::rmdir(folder.c_str()) != 0) return;
    flush_folder(folder_of(folder));
  }
}

// A file written whole, as the outputs are, and left as it is when it would not change.
void write_whole(const std::string& path, std::string_view content) {
  Replacement file(path, true);
  file.write(content);
  file.close();
  if (file.unchanged()) return;
  file.flush();
  file.commit();
  flush_folder(file.folder());
}

}  // namespace

Site::Site(const SiteSettings& site, const PageSettings& page)
    : site_(site), page_(page), settings_(settings_of(site, page)), started_ns_(file_system_now()) {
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
        "tamsel: note: converting everything: the options or tamsel's version "
        "differ from those " +
        quoted_name(record) + " was written with\n");
  }
}

const RecordEntry* Site::up_to_date(const Input& input, const std::string& target) const {
  if (!trusted_ || input.path == "-") return nullptr;
  const auto at = last_->entries.find(input.output);
  if (at == last_->entries.end()) return nullptr;
  return cli::up_to_date(at->second, absolute_path(input.path), target) ? &at->second : nullptr;
}

void Site::done(const Input& input, const RecordEntry& entry, bool converted) {
  entries_.insert_or_assign(input.output, entry);
  converted_ += converted ? 1 : 0;
  ++done_;
}

bool Site::finish(const std::vector<Input>& inputs) {
  bool ok = true;
  if (site_.index) ok &= write_index();
  // The outputs of the last run that no input of this one writes, and whose inputs are
  // gone, are stale; the others stay recorded, as tamsel's.
  std::set<std::string> written;
  for (const Input& input : inputs) written.insert(input.output);
  if (last_) {
    for (const auto& [output, entry] : last_->entries) {
      if (written.contains(output)) {
        // An input of this run that failed keeps the last run's entry.
        entries_.emplace(output, carried(entry));
        continue;
      }
      if (::access(entry.input.c_str(), F_OK) == 0) {
        entries_.emplace(output, carried(entry));
      } else if (!site_.delete_stale) {
        write_to_stderr("tamsel: note: " + quoted_name(site_.output_dir + '/' + output) +
                        ": its input " + quoted_name(entry.input) +
                        " is gone; --delete removes it\n");
        entries_.emplace(output, carried(entry));
      } else if (!remove_stale(output)) {
        entries_.emplace(output, carried(entry));
        ok = false;
      }
    }
  }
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

// Removes the output, only if it is a file (not a link) that lies inside the output folder
// with every folder on the way: the record names it, and the record is not trusted.
bool Site::remove_stale(const std::string& output) {
  const std::string path = site_.output_dir + '/' + output;
  const std::string root = real_path(site_.output_dir);
  const std::string folder = real_path(folder_of(path));
  struct stat info{};
  const bool inside = !root.empty() && !folder.empty() &&
                      (folder == root || folder.starts_with(root == "/" ? root : root + '/'));
  if (!inside || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // Already gone, or not what tamsel wrote there: nothing to remove.
    return true;
  }
  if (::unlink(path.c_str()) != 0) {
    report_error(quoted_name(path) + ": cannot remove: " + std::strerror(errno));
    return false;
  }
  write_to_stderr("tamsel: removed " + quoted_name(path) + ": its input is gone\n");
  try {
    flush_folder(folder);
    remove_empty_folders(site_.output_dir, output);
  } catch (const FileError& e) {
    report_error(e.what());
    return false;
  }
  return true;
}

bool Site::write_index() {
  std::vector<IndexEntry> pages;
  for (const auto& [output, entry] : entries_) pages.push_back({output, entry.title});
  std::string folder = absolute_path(site_.output_dir);
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  const std::string title = page_.title.empty() ? valid_utf8(name_of(folder)) : page_.title;
  std::string page = page_head(title, "", page_.css_url);
  page += index_list(std::move(pages));
  page += page_tail();
  try {
    write_whole(site_.output_dir + "/index.html", page);
  } catch (const FileError& e) {
    report_error(e.what());
    return false;
  }
  return true;
}

bool Site::write_record() {
  // A run that wrote nothing where there was no record leaves none.
  if (entries_.empty() && !last_) return true;
  const Record record{settings_, entries_};
  try {
    write_whole(site_.output_dir + '/' + std::string(record_name), record_text(record));
  } catch (const FileError& e) {
    report_error(e.what());
    return false;
  }
  return true;
}

}  // namespace tamsel::cli
