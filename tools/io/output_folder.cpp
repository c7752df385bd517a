#include "output_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/limits.hpp"
#include "names.hpp"
#include "paths.hpp"

namespace tamsel::cli {
namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why `name` in `parent` could not be opened as a folder: a link, or no folder at all.
[[noreturn]] void refuse(int parent, const std::string& name, const std::string& path, int error) {
  struct stat info{};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(info.st_mode)) {
      throw FileError(quoted_name(path) + ": is a symbolic link; nothing is written through it");
    }
    if (!S_ISDIR(info.st_mode)) throw FileError(quoted_name(path) + ": is not a folder");
  }
  fail(path, "cannot open folder", error);
}

}  // namespace

std::string_view folder_part(std::string_view relative) noexcept {
  const auto slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

OutputFolder::OutputFolder(const std::string& path) : path_(path) {
  make_folders(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(path, "cannot open folder", errno);
  root_ = std::make_shared<const Fd>(fd);
}

std::optional<SharedFd> OutputFolder::open(std::string_view relative, bool make) {
  if (relative.empty()) return root_;
  // From the deepest folder above it already open, one part at a time: looked up under the
  // lock, opened and made outside it, since making a folder waits for a flush.
  SharedFd parent = root_;
  std::size_t done = 0;  // where the parts not yet open begin
  {
    const std::lock_guard guard(lock_);
    if (const auto at = open_.find(relative); at != open_.end()) return at->second;
    if (open_.size() >= limits::most_open_folders)
      open_.clear();  // those in use stay open with their users
    for (auto slash = relative.rfind('/'); slash != std::string_view::npos && slash != 0;
         slash = relative.rfind('/', slash - 1)) {
      if (const auto at = open_.find(relative.substr(0, slash)); at != open_.end()) {
        parent = at->second;
        done = slash + 1;
        break;
      }
    }
  }
  while (done <= relative.size()) {
    auto end = relative.find('/', done);
    if (end == std::string_view::npos) end = relative.size();
    const std::string name(relative.substr(done, end - done));
    const std::string below(relative.substr(0, end));
    const std::string path = path_ + '/' + below;
    int fd = ::openat(parent->get(), name.c_str(), folder_flags);
    if (fd < 0 && errno == ENOENT) {
      if (!make) return std::nullopt;
      // Another thread may make it at the same time: either one's is the folder.
      if (::mkdirat(parent->get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        fail(path, "cannot make folder", errno);
      }
      // Its entry is flushed, as a renamed file's is, so that the files put in it do not
      // vanish with it after a crash.
      if (::fsync(parent->get()) != 0) fail(path, "cannot make folder", errno);
      fd = ::openat(parent->get(), name.c_str(), folder_flags);
    }
    if (fd < 0) refuse(parent->get(), name, path, errno);
    parent = std::make_shared<const Fd>(fd);
    {
      const std::lock_guard guard(lock_);
      parent = open_.emplace(below, parent).first->second;
    }
    done = end + 1;
  }
  return parent;
}

void OutputFolder::forget(std::string_view relative) {
  const std::lock_guard guard(lock_);
  for (auto at = open_.lower_bound(relative);
       at != open_.end() && at->first.starts_with(relative);) {
    const bool below = at->first.size() == relative.size() || at->first[relative.size()] == '/';
    at = below ? open_.erase(at) : std::next(at);
  }
}

}  // namespace tamsel::cli
