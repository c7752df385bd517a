#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tamsel::cli {
namespace {

[[noreturn]] void fail(std::string_view name, std::string_view what, int error) {
  throw FileError(std::string(name) + ": " + std::string(what) + ": " + std::strerror(error));
}

std::string read_fd(int fd, std::string_view name) {
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(name, "cannot read", errno);
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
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

}  // namespace

std::string read_all(const std::string& path) {
  if (path == "-") return read_fd(STDIN_FILENO, "<stdin>");
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) fail(path, "cannot open", errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) fail(path, "cannot open", errno);
  if (S_ISDIR(info.st_mode)) fail(path, "cannot read", EISDIR);
  return read_fd(file.fd, path);
}

void write_stdout(std::string_view bytes) {
  write_fd(STDOUT_FILENO, bytes, "<stdout>");
}

void write_file(const std::string& path, std::string_view bytes) {
  // A device or pipe is written in place: renaming a file over it would replace the
  // device node itself.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    Fd target{::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)};
    if (target.fd < 0) fail(path, "cannot write", errno);
    write_fd(target.fd, bytes, path);
    return;
  }
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string temp_name = (slash == std::string::npos ? std::string("./") : folder) + "." +
                          path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  Fd file{::mkstemp(temp.data())};
  if (file.fd < 0) fail(path, "cannot write", errno);
  try {
    // A new output gets the mode any newly created file would get, not mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.fd, 0666 & ~mask) != 0) fail(path, "cannot write", errno);
    write_fd(file.fd, bytes, path);
    if (::fsync(file.fd) != 0) fail(path, "cannot write", errno);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) fail(path, "cannot write", errno);
    if (::rename(temp.data(), path.c_str()) != 0) fail(path, "cannot write", errno);
  } catch (...) {
    ::unlink(temp.data());
    throw;
  }
}

}  // namespace tamsel::cli
