#include "files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace tamsel::cli {
namespace {

[[noreturn]] void fail(std::string_view name, std::string_view what, int error) {
  throw FileError(std::string(name) + ": " + std::string(what) + ": " + std::strerror(error));
}

// Reads to the end; `size_hint` is what fstat said, so a regular file takes one read.
std::string read_fd(int fd, std::string_view name, std::size_t size_hint) {
  std::string data(size_hint + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2 + 65536);
    const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(name, "cannot read", errno);
    }
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

void write_fd(int fd, std::string_view bytes, std::string_view name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(name, "cannot write", errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Closes the descriptor on every path out of the scope that opened it.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The mode a newly created file gets. Reading the umask means setting it, which would race
// with threads creating files, so it is read once, before any thread starts.
const mode_t new_file_mode = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}();

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where writing to `path` must go: `path` itself, or for a symbolic link the file it
// finally names, followed link by link as open() would. `info` is set to that file's
// status, and `exists` to whether there is one.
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

}  // namespace

std::string read_all(const std::string& path) {
  if (path == "-") return read_fd(STDIN_FILENO, "<stdin>", 0);
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) fail(path, "cannot open", errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) fail(path, "cannot open", errno);
  if (S_ISDIR(info.st_mode)) fail(path, "cannot read", EISDIR);
  return read_fd(file.fd, path, S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0);
}

void write_stdout(std::string_view bytes) {
  write_fd(STDOUT_FILENO, bytes, "<stdout>");
}

Replacement::Replacement(const std::string& path, std::string_view bytes) : path_(path) {
  struct stat existing {};
  bool exists = false;
  target_ = written_path(path, existing, exists);
  // As cp does: a file the user may not write is not replaced, though its folder would
  // allow it.
  if (exists && ::access(target_.c_str(), W_OK) != 0) fail(path, "cannot write", errno);
  const auto slash = target_.rfind('/');
  const std::string temp_name =
      (slash == std::string::npos ? std::string("./.") : target_.substr(0, slash + 1) + ".") +
      target_.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  Fd file{::mkstemp(temp.data())};
  if (file.fd < 0) fail(path, "cannot write", errno);
  temp_ = temp.data();
  try {
    if (exists) {
      // The new file takes the old one's place with the old one's mode and, where it may be
      // set, its owner and group.
      if (::geteuid() == 0 && ::fchown(file.fd, existing.st_uid, existing.st_gid) != 0) {
        fail(path, "cannot write", errno);
      }
      if (::fchmod(file.fd, existing.st_mode & 07777) != 0) fail(path, "cannot write", errno);
    } else {
      // A new output gets the mode any newly created file would get, not mkstemp's 0600.
      if (::fchmod(file.fd, new_file_mode) != 0) fail(path, "cannot write", errno);
    }
    write_fd(file.fd, bytes, path);
    struct stat written {};
    if (::fstat(file.fd, &written) != 0) fail(path, "cannot write", errno);
    device_ = written.st_dev;
    // Closed now, so that many replacements waiting to be committed hold no descriptors.
    if (::close(std::exchange(file.fd, -1)) != 0) fail(path, "cannot write", errno);
  } catch (...) {
    ::unlink(temp_.c_str());
    throw;
  }
}

Replacement::Replacement(Replacement&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      device_(other.device_) {}

Replacement::~Replacement() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void Replacement::flush(bool whole_filesystem) const {
  Fd file{::open(temp_.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0 || (whole_filesystem ? ::syncfs(file.fd) : ::fsync(file.fd)) != 0) {
    fail(path_, "cannot write", errno);
  }
}

void Replacement::commit() {
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(path_, "cannot write", errno);
  temp_.clear();
}

void flush_all(const std::vector<Replacement>& replacements) {
  std::vector<unsigned long> flushed;
  for (const Replacement& replacement : replacements) {
    const auto device = replacement.device();
    if (std::find(flushed.begin(), flushed.end(), device) != flushed.end()) continue;
    replacement.flush(true);
    flushed.push_back(device);
  }
}

void write_file(const std::string& path, std::string_view bytes) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    Fd out{::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)};
    if (out.fd < 0) fail(path, "cannot write", errno);
    write_fd(out.fd, bytes, path);
    return;
  }
  Replacement replacement(path, bytes);
  replacement.flush(false);
  replacement.commit();
}

void make_folders(const std::string& path) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      fail(folder, "cannot make folder", errno);
    }
    if (at == std::string::npos) return;
  }
}

}  // namespace tamsel::cli
