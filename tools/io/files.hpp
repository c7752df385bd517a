// Files as tamsel reads and writes them, with errors a person can act on: descriptors,
// inputs, the sink an output passes through, and folders.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib.hpp"

namespace tamsel::cli {

// A failure to report on one line, naming the file: "NAME: reason".
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws the FileError "NAME: what: the system's reason for `error`", the name quoted.
[[noreturn]] void fail(std::string_view name, std::string_view what, int error);

// Writes all of `bytes` to `fd`; `name` is what a failure calls the file.
void write_all(int fd, std::string_view bytes, std::string_view name);

// Writes `text` to standard error, the one way tamsel writes there, in one call where the
// system allows (so that lines of threads never mix); a closed pipe ends the run as SIGPIPE
// would, any other failure is passed over, there being nowhere left to report it.
void write_to_stderr(std::string_view text) noexcept;

// Writes "tamsel: error: " and `message` to standard error.
void report_error(const std::string& message);

// Which file a path leads to, links followed: two paths with the same identity are one file.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  friend auto operator<=>(const Identity&, const Identity&) = default;
};

// The file at `path` (links followed), or false if there is none.
bool identity_of(const std::string& path, Identity& identity);

// What a file's status says of it, as git's index keeps it: which file it is, its size, when
// its content was last modified and when anything of it last changed (a rename, a `touch -d`
// back to an old time, a change of mode). Two stamps are equal only for a file that nothing
// has touched in between, unless it was changed within one tick of the clock it was stamped
// by; see where stamps are compared.
struct Stamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since the epoch
  std::int64_t changed_ns = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The stamp of a file of any kind, from its status.
Stamp stamp_from(const struct stat& info) noexcept;

// The stamp of the regular file at `path` (links followed), or nothing for any other.
std::optional<Stamp> stamp_of(const std::string& path);

// The stamp of `path` itself where it is a symbolic link; all 0 where it is not, or where
// nothing is there.
Stamp link_stamp_of(const std::string& path);

// What the status of a path itself (a link not followed) says: its kind and its stamp, or
// that nothing is there (`found` false). A look taken once serves every later question a
// run asks of the path, so a tree is looked at once.
struct Looked {
  bool found = false;
  mode_t mode = 0;
  Stamp stamp;
};
Looked looked_at(const std::string& path) noexcept;

// Closes a descriptor on every path out of the scope that holds it.
class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept;
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();
  int get() const noexcept { return fd_; }
  // Closes it now, reporting a failure as writing `name` does.
  void close(std::string_view name);

 private:
  int fd_;
};

// An input opened for reading: a file, or standard input for "-".
class InputFile {
 public:
  // Opens `path`; `name` is what messages call it. A folder is refused.
  InputFile(const std::string& path, const std::string& name);

  const std::string& name() const noexcept { return name_; }
  Identity identity() const noexcept { return identity_; }
  // The size of a regular file; 0 for anything else.
  std::size_t size_hint() const noexcept { return size_hint_; }
  // A regular file's stamp when it was opened; nothing for anything else.
  const std::optional<Stamp>& stamp() const noexcept { return stamp_; }
  // Reads up to `room` bytes into `into`; 0 at the end.
  std::size_t read(char* into, std::size_t room);

 private:
  std::string name_;
  Fd file_;
  int fd_;  // the file's, or standard input's
  Identity identity_;
  std::size_t size_hint_ = 0;
  std::optional<Stamp> stamp_;
};

// The regular file at `path` (a symbolic link is followed only to one), open to be read, or
// nothing where no file is there. Throws FileError naming `name` for anything else: a file
// of more than `limit` bytes, or a FIFO, device or folder, which is never read (opened without
// blocking, it cannot hold the run up).
struct RegularFile {
  Fd fd;
  std::size_t size = 0;  // as its status said when it was opened
};
std::optional<RegularFile> open_regular(const std::string& path, const std::string& name,
                                        std::size_t limit);

// The regular file at `relative` below the folder `root`, opened for reading through no
// symbolic link below `root` (each folder on the way, and the file, opened without following
// one), with its status: nothing where a part of the way is a link, a folder is missing, or
// the file is not there or not a regular file. Throws FileError naming `name` for any other
// failure.
struct FileBelow {
  Fd fd;
  struct stat info;
};
std::optional<FileBelow> open_below(const std::string& root, std::string_view relative,
                                    const std::string& name);

// Reads from `fd` into `into` until `room` bytes are read or the file ends; how many were.
// Throws FileError naming `name`.
std::size_t read_some(int fd, char* into, std::size_t room, const std::string& name);

// The whole of `file`, opened by `open_regular` with the same `limit`. Throws FileError
// naming `name`, where it cannot be read or has grown past `limit` since.
std::string read_whole(const RegularFile& file, const std::string& name, std::size_t limit);

// A descriptor written as it is: standard output, say.
class DescriptorOutput final : public Sink {
 public:
  // `name` is what messages call the file written.
  DescriptorOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  void write(std::string_view bytes) override { write_all(fd_, bytes, name_); }

 private:
  int fd_;
  std::string name_;
};

// Flushes the entries of `folder` to the disk, so that the files renamed into it stay renamed
// after a crash.
void flush_folder(const std::string& folder);

// Makes `path` a folder, with the folders above it, where it is none yet; the entry of each
// folder made is flushed to the disk.
void make_folders(const std::string& path);

}  // namespace tamsel::cli
