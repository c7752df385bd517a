/*
 * Wraps the POSIX calls that open, read, write, stamp and flush files. Where a failure is reported
 * by throwing, it becomes a FileError built from the errno of the failed call and the name the
 * caller gave. Reads and writes interrupted by a signal are repeated. Opened descriptors are held
 * in Fd, so a throw half way still closes them. Reading a whole file takes two steps:
 * `open_regular` checks kind and size on the open descriptor, then `read_whole` reads from it
 * under the same limit.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "names.hpp"
#include "paths.hpp"
#include "temporaries.hpp"

namespace tamsel::cli {

// `error` is a copy of errno taken at the call, so building the message, which may itself change
// errno, cannot alter the reason reported.
void fail(std::string_view name, std::string_view what, int error) {
  throw FileError(quoted_name(name) + ": " + std::string(what) + ": " + std::strerror(error));
}

void write_all(int fd, std::string_view bytes, std::string_view name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) temporaries::pipe_closed();
      fail(name, "cannot write", errno);
    }
    // A write may take only part: if 4 of 10 bytes were taken, the next round offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Unlike `write_all` it must not reach `fail`, since an exception leaving a noexcept function ends
// the program.
void write_to_stderr(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) temporaries::pipe_closed();
      return;  // nowhere left to say it
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void report_error(const std::string& message) {
  // Names in messages are quoted already; what else came from outside is shown so too.
  write_to_stderr("tamsel: error: " + shown_text(message) + '\n');
}

bool identity_of(const std::string& path, Identity& identity) {
  struct stat info{};
  // On any failure `identity` keeps the value the caller gave it.
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = {info.st_dev, info.st_ino};
  return true;
}

// Times become one count of nanoseconds, so 2 s and 5 ns give 2000000005; 64 signed bits hold such
// counts until the year 2262.
Stamp stamp_from(const struct stat& info) noexcept {
  return Stamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
               static_cast<std::uint64_t>(info.st_size),
               std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
               std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec};
}

Looked looked_at(const std::string& path) noexcept {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, info.st_mode, stamp_from(info)};
}

std::optional<Stamp> stamp_of(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return stamp_from(info);
}

// The source is left with -1, which the destructor skips, so a descriptor has one owner and is
// closed once.
Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

void Fd::close(std::string_view name) {
  // The member is set to -1 before the result is known, so the destructor does not close the same
  // number again after a failure, when it may already belong to another file.
  if (::close(std::exchange(fd_, -1)) != 0) fail(name, "cannot write", errno);
}

InputFile::InputFile(const std::string& path, const std::string& name)
    : name_(name), file_(path == "-" ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  // For standard input `file_` stays at -1, so destroying this object leaves descriptor 0 open.
  fd_ = path == "-" ? STDIN_FILENO : file_.get();
  if (fd_ < 0) fail(name_, "cannot open", errno);
  struct stat info{};
  if (::fstat(fd_, &info) != 0) fail(name_, "cannot open", errno);
  if (S_ISDIR(info.st_mode)) fail(name_, "cannot read", EISDIR);
  identity_ = {info.st_dev, info.st_ino};
  if (S_ISREG(info.st_mode)) size_hint_ = static_cast<std::size_t>(info.st_size);
  if (S_ISREG(info.st_mode)) stamp_ = stamp_from(info);
}

std::size_t InputFile::read(char* into, std::size_t room) {
  for (;;) {
    const ssize_t n = ::read(fd_, into, room);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail(name_, "cannot read", errno);
  }
}

namespace {

FileError too_large(const std::string& name, std::size_t limit) {
  return FileError(quoted_name(name) + ": is larger than " + std::to_string(limit) + " bytes");
}

}  // namespace

std::optional<RegularFile> open_regular(const std::string& path, const std::string& name,
                                        std::size_t limit) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before its kind could be checked;
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail(name, "cannot open", errno);
  }
  struct stat info{};
  // Asks the descriptor, not the path, so kind and size belong to the file that will be read even
  // if the path is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) fail(name, "cannot open", errno);
  if (!S_ISREG(info.st_mode)) throw FileError(quoted_name(name) + ": is not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > limit) throw too_large(name, limit);
  return RegularFile{std::move(file), static_cast<std::size_t>(info.st_size)};
}

// Walks one part at a time because O_NOFOLLOW guards only the last part of a path. For "a/b.org"
// it opens "a" as a folder, then "b.org" relative to that descriptor. The root itself may be a
// link, and its absence is an error.
std::optional<FileBelow> open_below(const std::string& root, std::string_view relative,
                                    const std::string& name) {
  Fd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) fail(name, "cannot open", errno);
  // Not a file of the tree, rather than a failure: a link (ELOOP), or what is not there or
  // is no folder on the way.
  const auto absent = [](int error) {
    return error == ELOOP || error == ENOENT || error == ENOTDIR || error == EMLINK;
  };
  for (std::size_t start = 0;;) {
    const std::size_t slash = relative.find('/', start);
    // For the last part `slash` is npos, and substr cuts the oversized length to what remains.
    const std::string part(relative.substr(start, slash - start));
    const bool last = slash == std::string_view::npos;
    const int flags =
        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK | O_NOCTTY : O_DIRECTORY);
    Fd next(::openat(at.get(), part.c_str(), flags));
    if (next.get() < 0) {
      if (absent(errno)) return std::nullopt;
      fail(name, "cannot open", errno);
    }
    if (last) {
      FileBelow file{std::move(next), {}};
      if (::fstat(file.fd.get(), &file.info) != 0) fail(name, "cannot open", errno);
      if (!S_ISREG(file.info.st_mode)) return std::nullopt;
      return file;
    }
    // The assignment closes the folder above, so at most two descriptors are open at once.
    at = std::move(next);
    start = slash + 1;
  }
}

// A count below `room` means the end was reached, as short reads are continued; `read_whole`
// relies on this.
std::size_t read_some(int fd, char* into, std::size_t room, const std::string& name) {
  std::size_t got = 0;
  while (got < room) {
    const ssize_t n = ::read(fd, into + got, room - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(name, "cannot read", errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string read_whole(const RegularFile& file, const std::string& name, std::size_t limit) {
  // One byte more than it said it holds, to see that it did not grow.
  std::string text(file.size + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    const std::size_t got = read_some(file.fd.get(), text.data() + size, text.size() - size, name);
    size += got;
    // A buffer not filled proves the end was seen: a file of 10 bytes gets 11, and reading 10
    // finishes. If all 11 fill, it has grown, and reading goes on.
    if (size < text.size()) break;
    if (size > limit) throw too_large(name, limit);
    // Here `size` is at most `limit`, so the buffer always gains room; the cap of `limit + 1`
    // leaves the one byte that reveals a file too large.
    text.resize(std::min(limit + 1, 2 * text.size()));
  }
  text.resize(size);
  return text;
}

Stamp link_stamp_of(const std::string& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
  return stamp_from(info);
}

void flush_folder(const std::string& folder) {
  const Fd file(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // If the open fails, fsync is not called, so errno still holds the reason for the open.
  if (file.get() < 0 || ::fsync(file.get()) != 0) fail(folder, "cannot write into folder", errno);
}

void make_folders(const std::string& path) {
  // The search starts at 1 to pass over a leading slash: "/a/b" tries "/a", then "/a/b". Going
  // from the top down, each parent exists before its child is made.
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (::mkdir(folder.c_str(), 0777) == 0) {
      // The new folder's entry is flushed, as a renamed file's is, so that the files put in
      // it do not vanish with it after a crash.
      flush_folder(folder_of(folder));
    } else {
      struct stat info{};
      // Making first and asking afterwards accepts a folder that another process made in the
      // meantime. As `stat` follows links, a link to a folder passes too.
      if (errno != EEXIST) fail(folder, "cannot make folder", errno);
      if (::stat(folder.c_str(), &info) != 0) fail(folder, "cannot make folder", errno);
      if (!S_ISDIR(info.st_mode)) fail(folder, "cannot make folder", ENOTDIR);
    }
    if (at == std::string::npos) return;
  }
}

}  // namespace tamsel::cli
