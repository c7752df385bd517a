#include "outputs.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>

#include "names.hpp"
#include "paths.hpp"
#include "temporaries.hpp"

namespace tamsel::cli {

std::string written_path(const std::string& path, struct stat& info, bool& exists) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    exists = ::lstat(at.c_str(), &info) == 0;
    if (!exists || !S_ISLNK(info.st_mode)) return at;
    if (hops == 40) fail(path, "cannot write", ELOOP);
    std::vector<char> target(PATH_MAX);
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) fail(path, "cannot write", errno);
    const std::string next(target.data(), static_cast<std::size_t>(n));
    at = next.front() == '/' ? next : folder_of(at) + "/" + next;
  }
}

namespace {

// Creates the temporary file beside `target` (a path in the open folder `at`), named
// ".tamsel-tmp." + its name + ".XXXXXX" (see leftovers.hpp), and sets `temp` to its path. A
// name too long for that is cut short, at the first byte of a character, to what the folder
// allows: any name the file itself may have can be written.
int create_beside(int at, const std::string& target, std::string& temp, mode_t mode) {
  const std::string_view own = name_of(target);
  const std::string_view before = std::string_view(target).substr(0, target.size() - own.size());
  const std::string folder = before.empty() && at == AT_FDCWD ? "./" : std::string(before);
  const std::string prefix(temporaries::name_prefix);
  constexpr std::string_view random_part = ".XXXXXX";
  temp = folder + prefix + std::string(own) + std::string(random_part);
  const int fd = temporaries::create(at, temp, mode);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  const long most =
      at == AT_FDCWD ? ::pathconf(folder.c_str(), _PC_NAME_MAX) : ::fpathconf(at, _PC_NAME_MAX);
  const std::size_t room = static_cast<std::size_t>(most > 0 ? most : NAME_MAX);
  std::size_t keep =
      std::min(own.size(), room - std::min(room, prefix.size() + random_part.size()));
  while (keep > 0 && (static_cast<unsigned char>(own[keep]) & 0xC0) == 0x80) --keep;
  temp = folder + prefix + std::string(own.substr(0, keep)) + std::string(random_part);
  return temporaries::create(at, temp, mode);
}

}  // namespace

Temporary::Temporary(Temporary&& other) noexcept
    : folder_(other.folder_), path_(std::exchange(other.path_, {})) {}

Temporary& Temporary::operator=(Temporary&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) temporaries::remove(folder_, path_);
    folder_ = other.folder_;
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

Temporary::~Temporary() {
  if (!path_.empty()) temporaries::remove(folder_, path_);
}

void Temporary::adopt(int folder, std::string path) noexcept {
  folder_ = folder;
  path_ = std::move(path);
}

Replacement::Replacement(const std::string& path) : path_(path) {
  target_ = written_path(path, existing_, exists_);
  // As cp does: a file the user may not write is not replaced, though its folder would
  // allow it.
  if (exists_ && ::access(target_.c_str(), W_OK) != 0) fail(path, "cannot write", errno);
  start_temporary();
}

Replacement::Replacement(SharedFd folder, std::string name, std::string path,
                         MayReplace may_replace)
    : folder_(std::move(folder)),
      path_(std::move(path)),
      target_(std::move(name)),
      may_replace_(std::move(may_replace)) {
  exists_ = ::fstatat(at(), target_.c_str(), &existing_, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists_ && errno != ENOENT) fail(path_, "cannot write", errno);
  if (exists_ && S_ISLNK(existing_.st_mode)) {
    throw FileError(quoted_name(path_) + ": is a symbolic link; left as it is");
  }
  if (exists_ && !S_ISREG(existing_.st_mode)) {
    throw FileError(quoted_name(path_) + ": is not a regular file; left as it is");
  }
  if (exists_ && ::faccessat(at(), target_.c_str(), W_OK, 0) != 0) {
    fail(path_, "cannot write", errno);
  }
  if (exists_) {
    // Without blocking, should a FIFO have taken its place since.
    old_ = Fd(::openat(at(), target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened{};
    if (old_.get() >= 0 && ::fstat(old_.get(), &opened) != 0) fail(path_, "cannot write", errno);
    if (old_.get() >= 0 &&
        (opened.st_ino != existing_.st_ino || opened.st_dev != existing_.st_dev)) {
      // Replaced in between: by another run of tamsel, where no file is judged (a record),
      // and the file opened is the one to compare with.
      if (may_replace_ || !S_ISREG(opened.st_mode)) {
        throw FileError(quoted_name(path_) + ": changed while tamsel wrote it; left as it is");
      }
      existing_ = opened;
    }
    if (old_.get() >= 0) return;
  }
  start_temporary();
}

void Replacement::start_temporary() {
  if (exists_ && may_replace_ && !may_replace_(existing_, old_.get())) {
    throw FileError(quoted_name(path_) +
                    ": was not written by tamsel; left as it is (--force writes over it)");
  }
  std::string temp;
  // Created with no more access than the file it replaces has, so that no one can open it
  // for reading before its mode is set; a new file's mode is what the umask leaves.
  file_ = Fd(create_beside(at(), target_, temp, exists_ ? existing_.st_mode & 0666 : 0666));
  if (file_.get() < 0) fail(path_, "cannot write", errno);
  temp_.adopt(at(), std::move(temp));
  if (exists_) {
    // The new file takes the old one's place with the old one's mode and, where it may be
    // set, its owner and group.
    if (::geteuid() == 0 && ::fchown(file_.get(), existing_.st_uid, existing_.st_gid) != 0) {
      fail(path_, "cannot write", errno);
    }
    if (::fchmod(file_.get(), existing_.st_mode & 07777) != 0) fail(path_, "cannot write", errno);
  }
  // What matched the old file is copied from it.
  std::array<char, 1 << 14> buffer;
  for (off_t at = 0; static_cast<std::size_t>(at) < matched_;) {
    const auto want = std::min(buffer.size(), matched_ - static_cast<std::size_t>(at));
    const ssize_t n = ::pread(old_.get(), buffer.data(), want, at);
    if (n <= 0) fail(path_, "cannot write", n == 0 ? EIO : errno);
    write_all(file_.get(), {buffer.data(), static_cast<std::size_t>(n)}, path_);
    at += n;
  }
  old_ = Fd();
}

std::size_t Replacement::matching(std::string_view bytes) {
  std::array<char, 1 << 14> buffer;
  std::size_t same = 0;
  while (same < bytes.size()) {
    const auto want = std::min(buffer.size(), bytes.size() - same);
    const ssize_t n = ::pread(old_.get(), buffer.data(), want, static_cast<off_t>(matched_));
    if (n <= 0) break;  // the old file ends here, or cannot be read: not the same
    const auto read = static_cast<std::size_t>(n);
    const auto first_difference =
        std::mismatch(buffer.data(), buffer.data() + read, bytes.data() + same).first;
    const auto equal = static_cast<std::size_t>(first_difference - buffer.data());
    same += equal;
    matched_ += equal;
    if (equal != read) break;
  }
  return same;
}

void Replacement::write(std::string_view bytes) {
  if (old_.get() >= 0) {
    bytes.remove_prefix(matching(bytes));
    if (bytes.empty()) return;
    start_temporary();
  }
  write_all(file_.get(), bytes, path_);
}

namespace {

// Whether, on the filesystem of `device`, flushing a folder makes durable everything written
// to the filesystem before whose write-back has ended: so on ext4 (ext3 too) with a journal,
// whose transactions commit in order, each after flushing the disk's cache. A file whose
// write-back has been waited for then needs no flush of its own; the flush of the folder it
// is renamed into, which commits the rename, commits it too. Anywhere else (ext4 without a
// journal, XFS, Btrfs, a filesystem whose kind cannot be told) a file put in place alone is
// flushed itself, and a batch of them with their whole filesystem (`commit_together`).
bool commits_in_order(dev_t device) {
  struct Known {
    std::mutex lock;
    std::map<dev_t, bool> devices;
  };
  static Known* const known = new Known;  // never destroyed: threads may still ask
  const std::lock_guard guard(known->lock);
  if (const auto at = known->devices.find(device); at != known->devices.end()) return at->second;
  // The block device's name, from its link in /sys ("../../block/vda"), names its ext4
  // folder, where the journal's thread is "<none>" if there is no journal.
  bool in_order = false;
  std::array<char, PATH_MAX> link{};
  const std::string numbers =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  const ssize_t n = ::readlink(numbers.c_str(), link.data(), link.size() - 1);
  if (n > 0) {
    const std::string_view path(link.data(), static_cast<std::size_t>(n));
    const std::string name(path.substr(path.rfind('/') + 1));
    std::ifstream journal("/sys/fs/ext4/" + name + "/journal_task");
    std::string task;
    in_order = journal >> task && std::all_of(task.begin(), task.end(), ::isdigit);
  }
  known->devices.emplace(device, in_order);
  return in_order;
}

}  // namespace

std::string Replacement::folder() const {
  return folder_of(folder_ ? path_ : target_);
}

void Replacement::close() {
  if (old_.get() >= 0) {
    struct stat now{};
    unchanged_ =
        ::fstat(old_.get(), &now) == 0 && static_cast<std::size_t>(now.st_size) == matched_;
    if (unchanged_) {
      old_ = Fd();
      return;
    }
    start_temporary();
  }
  // Only starts the write-back: `flush` waits for it, by then mostly done.
  ::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  struct stat written{};
  if (::fstat(file_.get(), &written) != 0) fail(path_, "cannot write", errno);
  folder_commits_it_ = commits_in_order(written.st_dev);
  device_ = written.st_dev;
  file_.close(path_);
}

void Replacement::flush() const {
  if (unchanged_) return;
  const Fd file(::openat(at(), temp_.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) fail(path_, "cannot write", errno);
  constexpr unsigned written_back =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  const int done = folder_commits_it_ ? ::sync_file_range(file.get(), 0, 0, written_back)
                                      : ::fdatasync(file.get());
  if (done != 0) fail(path_, "cannot write", errno);
}

void Replacement::commit() {
  if (unchanged_) return;
  if (!folder_) {
    if (temporaries::rename(at(), temp_.path(), target_) != 0) fail(path_, "cannot write", errno);
    temp_.release();
    return;
  }
  // The rename replaces a regular file or nothing: where a file was judged by `may_replace`,
  // that file; where none was, any (another run of tamsel may have written the same record
  // meanwhile). Nothing is replaced that appeared since it was looked for.
  for (int attempt = 0;; ++attempt) {
    struct stat now{};
    const bool there = ::fstatat(at(), target_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    const bool judged =
        there == exists_ &&
        (!there || (now.st_dev == existing_.st_dev && now.st_ino == existing_.st_ino));
    if ((there && !S_ISREG(now.st_mode)) || (!judged && may_replace_)) {
      throw FileError(quoted_name(path_) + ": changed while tamsel wrote it; left as it is");
    }
    if (temporaries::rename(at(), temp_.path(), target_, !there) == 0) break;
    if (errno != EEXIST || attempt == 1) fail(path_, "cannot write", errno);
  }
  temp_.release();
}

void Replacement::flush_folder() const {
  if (!folder_) return cli::flush_folder(folder_of(target_));
  if (::fsync(folder_->get()) != 0) fail(folder(), "cannot write into folder", errno);
}

std::vector<std::string> commit_together(const std::vector<Replacement*>& files) {
  std::vector<std::string> errors(files.size());
  // A folder of each filesystem that is flushed whole, by its device, and the files whose
  // flush it is.
  std::map<dev_t, std::pair<int, std::vector<std::size_t>>> filesystems;
  const auto flush_filesystems = [&] {
    for (auto& [device, flushed] : filesystems) {
      if (::syncfs(flushed.first) == 0) continue;
      const int error = errno;
      for (const std::size_t i : flushed.second) {
        if (errors[i].empty()) {
          errors[i] = quoted_name(files[i]->path_) + ": cannot write: " + std::strerror(error);
        }
      }
    }
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    Replacement& file = *files[i];
    if (file.unchanged_) continue;
    if (file.flushed_alone()) {
      try {
        file.flush();
      } catch (const FileError& e) {
        errors[i] = e.what();
      }
    } else {
      auto& flushed = filesystems[file.device_];
      if (flushed.second.empty()) flushed.first = file.at();
      flushed.second.push_back(i);
    }
  }
  flush_filesystems();
  // The folders flushed one by one, each with the first file renamed into it, which a
  // failure is reported with.
  std::map<std::string, std::size_t> folders;
  for (std::size_t i = 0; i < files.size(); ++i) {
    Replacement& file = *files[i];
    if (file.unchanged_ || !errors[i].empty()) continue;
    try {
      file.commit();
      if (file.flushed_alone()) folders.emplace(file.folder(), i);
    } catch (const FileError& e) {
      errors[i] = e.what();
    }
  }
  for (const auto& [folder, i] : folders) {
    try {
      files[i]->flush_folder();
    } catch (const FileError& e) {
      errors[i] = e.what();
    }
  }
  flush_filesystems();
  return errors;
}

std::optional<Stamp> Replacement::stamp() const {
  struct stat info{};
  if (::fstatat(at(), target_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return stamp_from(info);
}

}  // namespace tamsel::cli
