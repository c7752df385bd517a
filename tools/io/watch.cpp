/*
 * Turns inotify events into the list of changed paths that a rebuild needs. The constructor sorts
 * the arguments into folders followed with their subfolders and files followed through the folder
 * that holds them, and `add_folder` asks the kernel for the watches. `read_events` maps the watch
 * number of an event back to a folder, and from there to a path, while `wait` gathers these paths
 * until things are quiet. Reading also changes the state: a new folder gains a watch, and one
 * whose watch the kernel has ended is forgotten.
 */
#include "watch.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "base/table_hash.hpp"
#include "files.hpp"
#include "names.hpp"
#include "paths.hpp"

namespace tamsel::cli {
namespace {

// IN_CLOSE_WRITE stands in place of IN_MODIFY, so a file written in many pieces counts when its
// writer closes it, not at each write.
constexpr std::uint32_t folder_events = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

bool is_outline(std::string_view name) {
  return name.ends_with(".org") && !name.starts_with('.');
}

// The root already ends in its slash: "/" and "a.org" give "/a.org", not "//a.org".
std::string joined(const std::string& folder, std::string_view name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

}  // namespace

Watch::Watch(const std::vector<std::string>& arguments) : fd_(::inotify_init1(IN_CLOEXEC)) {
  if (fd_ < 0) throw FileError(std::string("cannot watch for changes: ") + std::strerror(errno));
  for (const std::string& argument : arguments) {
    struct stat info{};
    if (argument != "-" && ::stat(argument.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      // Its paths as the inputs below it are named.
      std::string folder = argument;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      add_folder(folder, true);
    } else if (argument != "-") {
      // Whatever is no folder, even a file not there yet, is followed through its folder: a watch
      // on the file itself would be lost when a save renames a new file over it.
      const std::string folder = folder_of(argument);
      files_[folder].emplace(name_of(argument), argument);
      add_folder(folder, false);
    }
  }
}

Watch::~Watch() {
  ::close(fd_);
}

void Watch::add_folder(const std::string& folder, bool below) {
  if (below) below_.insert(folder);
  // A folder watched earlier for a file alone is gone over again when `below` is set, since its
  // subfolders have yet to be added.
  if (!watched_.insert(folder).second && !below) return;
  const int watch = ::inotify_add_watch(fd_, folder.c_str(), folder_events);
  if (watch < 0) {
    // Past the limit, the rest is still watched; gone already, or not to be read, the build
    // says so.
    if (errno == ENOSPC) unwatched_.push_back(folder);
    // Taken out again so that a later call for this folder tries once more instead of returning
    // early.
    if (errno == ENOSPC) watched_.erase(folder);
    return;
  }
  folders_[watch] = folder;
  if (!below) return;
  // Listed only after its watch is set: a folder made in between is then seen by the listing, by
  // an event, or by both.
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.front() == '.') continue;
    const std::string path = joined(folder, name);
    struct stat info{};
    // Some file systems leave the type unknown; `lstat` then tells, without following a link to a
    // folder.
    const bool folder_below =
        entry->d_type == DT_DIR ||
        (entry->d_type == DT_UNKNOWN && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    if (folder_below) add_folder(path, true);
  }
  ::closedir(dir);
}

void Watch::watch_moves_of(const std::string& path) {
  // Added to what a watch of the same folder, as one of the notes', waits for.
  moves_ = ::inotify_add_watch(fd_, path.c_str(), IN_MOVE_SELF | IN_DELETE_SELF | IN_MASK_ADD);
}

bool Watch::read_events(int timeout, std::vector<std::string>& changed) {
  pollfd ready{fd_, POLLIN, 0};
  const int got = ::poll(&ready, 1, timeout);
  if (got < 0 && errno != EINTR)
    throw FileError(std::string("cannot watch for changes: ") + std::strerror(errno));
  if (got <= 0) return false;
  // Events are read in place through a cast, so the buffer needs their alignment.
  alignas(inotify_event) std::array<char, 64 * 1024> buffer;
  const ssize_t size = ::read(fd_, buffer.data(), buffer.size());
  if (size <= 0) return false;
  bool any = false;
  for (const char* at = buffer.data(); at < buffer.data() + size;) {
    const auto* event = reinterpret_cast<const inotify_event*>(at);
    at += sizeof(inotify_event) + event->len;
    if (event->mask & IN_Q_OVERFLOW) {
      // Too many at once to tell apart: whatever changed, a build finds.
      changed.emplace_back();
      any = true;
      continue;
    }
    // No `continue` here: this watch may have the same number as one in `folders_`, whose own
    // handling below must still run.
    if (event->wd == moves_ && (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF))) {
      changed.emplace_back();
      any = true;
    }
    const auto folder = folders_.find(event->wd);
    if (folder == folders_.end()) continue;
    // The kernel has dropped this watch. Forgetting the folder lets it be added anew if it comes
    // back.
    if (event->mask & IN_IGNORED) {
      watched_.erase(folder->second);
      folders_.erase(folder);
      continue;
    }
    if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      changed.push_back(folder->second);
      any = true;
      continue;
    }
    const std::string_view name =
        event->len != 0 ? std::string_view(event->name) : std::string_view();
    if (name.empty()) continue;
    std::string path = joined(folder->second, name);
    const auto named = files_.find(folder->second);
    if (event->mask & IN_ISDIR) {
      if (!below_.contains(folder->second) || name.front() == '.') continue;
      // The new folder may hold others by now, which `add_folder` finds; its own path is reported
      // below.
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) add_folder(path, true);
    } else if (named != files_.end() && !below_.contains(folder->second)) {
      const auto file = named->second.find(name);
      if (file == named->second.end()) continue;
      path = file->second;
    } else if (!is_outline(name)) {
      continue;
    }
    changed.push_back(std::move(path));
    any = true;
  }
  return any;
}

std::vector<std::string> Watch::wait(std::chrono::milliseconds quiet,
                                     std::chrono::milliseconds longest) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::string> changed;
  while (!read_events(-1, changed)) {
  }
  // The limit runs from the first change, not from the call, which may have waited for hours.
  const auto end = Clock::now() + longest;
  for (;;) {
    // Rounded up, so 0.4 ms left polls for 1 ms. With `quiet` at 200 and 50 left, the poll lasts
    // 50.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || !read_events(static_cast<int>(std::min(quiet, left).count()), changed))
      break;
  }
  // Each once, in order, by a set: a save may touch a whole tree.
  std::unordered_set<std::string_view, TableHash> seen;
  std::vector<std::string> once;
  for (const std::string& path : changed) {
    // The set holds views into `changed`, which must not be altered while this loop runs.
    if (seen.insert(path).second) once.push_back(path);
  }
  return once;
}

}  // namespace tamsel::cli
