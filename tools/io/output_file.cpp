#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include "outputs.hpp"
#include "paths.hpp"

namespace tamsel::cli {

namespace {

// The descriptor that `path` names, if it names one of this process's own: /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N. Written through that descriptor, an output goes
// where the shell pointed it, at its offset: opening the path anew would start the file
// afresh (`( echo a; tamsel -o /dev/stdout; echo b ) > log` would lose "a").
std::optional<int> own_descriptor(std::string_view path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(folder)) continue;
    int fd = -1;
    const std::string_view number = path.substr(folder.size());
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (error == std::errc() && end == number.data() + number.size() && fd >= 0) return fd;
  }
  return std::nullopt;
}

}  // namespace

// Whether the file at `path` can be written but not replaced: it exists and may be written,
// and its folder (that of the file a link leads to) may not.
bool only_writable_in_place(const std::string& path) {
  struct stat info{};
  bool exists = false;
  const std::string target = written_path(path, info, exists);
  return exists && S_ISREG(info.st_mode) && ::access(target.c_str(), W_OK) == 0 &&
         ::access(folder_of(target).c_str(), W_OK | X_OK) != 0 && errno == EACCES;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  struct stat existing{};
  if (const auto fd = own_descriptor(path)) {
    in_place_ = Fd(::fcntl(*fd, F_DUPFD_CLOEXEC, 0));
  } else if ((::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) ||
             only_writable_in_place(path)) {
    in_place_ = Fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  } else {
    replacement_.emplace(path);
    return;
  }
  if (in_place_.get() < 0) fail(path, "cannot write", errno);
  struct stat written{};
  if (::fstat(in_place_.get(), &written) != 0) fail(path, "cannot write", errno);
  regular_in_place_ = S_ISREG(written.st_mode);
}

void OutputFile::write(std::string_view bytes) {
  if (replacement_) {
    replacement_->write(bytes);
  } else {
    write_all(in_place_.get(), bytes, path_);
  }
}

void OutputFile::commit() {
  if (!replacement_) {
    // A file written in place is flushed to the disk as a replacement would be.
    if (regular_in_place_ && ::fsync(in_place_.get()) != 0) fail(path_, "cannot write", errno);
    return;
  }
  replacement_->close();
  replacement_->flush();
  replacement_->commit();
  replacement_->flush_folder();
}

}  // namespace tamsel::cli
