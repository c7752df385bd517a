/*
 * Keeps a mark file in an output folder while a run may hold temporary files there, and clears
 * what an unfinished run left behind. Constructing the mark calls `make`, which under the lock
 * takes a mark already present as the sign of such a run and sweeps the folder tree before putting
 * a new mark in its place. The sweep deletes by name alone, so `is_temporary_name` decides what is
 * lost. `before_temporaries` has to come between `make` and the first temporary file.
 */
#include "leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "files.hpp"
#include "names.hpp"
#include "temporaries.hpp"

namespace tamsel::cli {
namespace {

bool alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The name of a record, which a folder that is a site of its own holds.
constexpr std::string_view record_file = ".tamsel-record";

struct FolderCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Whether the open folder `folder` holds `name`.
bool holds(int folder, std::string_view name) {
  // A link counts as held even where it leads nowhere; a failed lookup counts as not held.
  struct stat info{};
  return ::fstatat(folder, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool is_temporary_name(std::string_view name) noexcept {
  constexpr std::size_t random = 6;
  // The length check also keeps the subtraction below from wrapping round.
  if (!name.starts_with(temporaries::name_prefix) ||
      name.size() < temporaries::name_prefix.size() + 1 + random) {
    return false;
  }
  // The last seven characters: for a name ending in "notes.html.a1B2c3", ".a1B2c3".
  const std::string_view end = name.substr(name.size() - random - 1);
  if (end.front() != '.') return false;
  for (const char c : end.substr(1)) {
    if (!alphanumeric(c)) return false;
  }
  return true;
}

std::size_t remove_temporaries_below(int folder) {
  // The folder read whole before any is entered, so that no more than one is open at a
  // time of each level; a tree deeper than the descriptors allow is left where they end.
  const int own = ::dup(folder);
  // `closedir` closes the descriptor it reads through, so it gets a duplicate and the caller's
  // stays open.
  if (own < 0) return 0;
  const std::unique_ptr<DIR, FolderCloser> dir(::fdopendir(own));
  // `fdopendir` takes over `own` only when it succeeds.
  if (!dir) {
    ::close(own);
    return 0;
  }
  std::size_t removed = 0;
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    struct stat info{};
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // The test for a leading dot also drops "." and "..", without which the recursion would not
    // end.
    if (S_ISDIR(info.st_mode) && !name.starts_with('.')) {
      folders.emplace_back(name);
    } else if (S_ISREG(info.st_mode) && is_temporary_name(name) &&
               ::unlinkat(folder, entry->d_name, 0) == 0) {
      ++removed;
    }
  }
  for (const std::string& name : folders) {
    const Fd below(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Asked only of folders below: the starting folder may hold a mark itself, as it does when
    // `make` calls this.
    if (below.get() < 0 || holds(below.get(), record_file) ||
        holds(below.get(), writing_mark_name)) {
      continue;
    }
    removed += remove_temporaries_below(below.get());
  }
  if (removed != 0) ::fsync(folder);
  return removed;
}

WritingMark::WritingMark(int folder, std::string path, bool held)
    : folder_(folder), path_(std::move(path)), held_(held) {
  make();
}

void WritingMark::make() {
  if (held_ && holds(folder_, writing_mark_name)) {
    const std::size_t removed = remove_temporaries_below(folder_);
    if (removed != 0) {
      write_to_stderr("tamsel: note: " + quoted_name(path_) + ": removed " +
                      std::to_string(removed) +
                      (removed == 1 ? " temporary file" : " temporary files") +
                      " that a run of tamsel which did not end left there\n");
    }
  }
  // Made anew, so that its stamp is this run's.
  ::unlinkat(folder_, writing_mark_name.data(), 0);
  const int fd = temporaries::create_named(folder_, std::string(writing_mark_name), 0600);
  if (fd < 0) fail(path_ + '/' + std::string(writing_mark_name), "cannot write", errno);
  const Fd file(fd);
  struct stat info{};
  if (::fstat(file.get(), &info) != 0) {
    fail(path_ + '/' + std::string(writing_mark_name), "cannot write", errno);
  }
  made_ns_ = stamp_from(info).changed_ns;
  made_ = true;
  // A new mark needs a flush of its own, even if the one before had its.
  flushed_ = false;
}

void WritingMark::before_temporaries() {
  if (flushed_.load(std::memory_order_acquire)) return;
  const std::lock_guard hold(flushing_);
  // Another thread may have flushed while this one waited for the mutex. After a failed flush the
  // flag stays false, so the next call tries again.
  if (flushed_.load(std::memory_order_relaxed)) return;
  if (::fsync(folder_) != 0) fail(path_, "cannot write into folder", errno);
  flushed_.store(true, std::memory_order_release);
}

void WritingMark::remove() noexcept {
  if (!made_) return;
  temporaries::remove(folder_, std::string(writing_mark_name));
  made_ = false;
}

}  // namespace tamsel::cli
