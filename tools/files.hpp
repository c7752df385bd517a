// Reading an outline and writing its result as they go, with errors a person can act on.
#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib.hpp"

namespace tamsel::cli {

// A failure to report on one line, naming the file: "NAME: reason".
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes all of `bytes` to `fd`; `name` is what a failure calls the file.
void write_all(int fd, std::string_view bytes, std::string_view name);

// Writes `text` to standard error, the one way tamsel writes there, in one call where the
// system allows (so that lines of threads never mix); a closed pipe ends the run as SIGPIPE
// would, any other failure is passed over, there being nowhere left to report it.
void write_to_stderr(std::string_view text) noexcept;

// Which file a path leads to, links followed: two paths with the same identity are one file.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  friend auto operator<=>(const Identity&, const Identity&) = default;
};

// The file at `path` (links followed), or false if there is none.
bool identity_of(const std::string& path, Identity& identity);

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

// A temporary file (see temporaries.hpp), removed when this goes unless it was released.
class Temporary {
 public:
  Temporary() = default;
  Temporary(Temporary&& other) noexcept;
  Temporary& operator=(Temporary&& other) noexcept;
  ~Temporary();
  const std::string& path() const noexcept { return path_; }
  void adopt(std::string path) noexcept { path_ = std::move(path); }
  // Keeps the file: it has been renamed into place.
  void release() noexcept { path_.clear(); }

 private:
  std::string path_;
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
  // Reads up to `room` bytes into `into`; 0 at the end.
  std::size_t read(char* into, std::size_t room);

 private:
  std::string name_;
  Fd file_;
  int fd_;  // the file's, or standard input's
  Identity identity_;
  std::size_t size_hint_ = 0;
};

// A buffer that writes what it holds to a descriptor whenever it is full, so the output of
// any size passes through a block of a fixed size.
class FileSink final : public HeapBuffer {
 public:
  // `name` is what messages call the file written.
  FileSink(int fd, std::string name, std::size_t block)
      : HeapBuffer(block), fd_(fd), name_(std::move(name)) {}

  std::size_t drain(std::size_t used) override;

  // Writes the first `held` bytes of the block to the descriptor, and then `bytes`.
  void write(std::size_t held, std::string_view bytes = {});

 private:
  int fd_;
  std::string name_;
};

// A new content for the file at a path, written beside it under a temporary name and put
// in its place by `commit`, the way an editor saves: a failed or interrupted run leaves an
// existing file as it was, and with the content on the disk before the rename, a crash
// never leaves half of one. Writing over a file keeps its permission bits (and, run as root,
// its owner and group); a symbolic link is written through, at its target, and stays a
// link; a file the user may not write is refused. The temporary file is removed if it is
// never committed.
class Replacement {
 public:
  // Creates the temporary file, open for writing at `fd()`.
  explicit Replacement(const std::string& path);
  Replacement(Replacement&& other) noexcept = default;
  Replacement& operator=(Replacement&& other) noexcept = default;

  const std::string& path() const noexcept { return path_; }
  int fd() const noexcept { return file_.get(); }
  // The filesystem the file is on.
  dev_t device() const noexcept { return device_; }

  // Closes the temporary file once the content is written, so that many replacements
  // waiting to be committed hold no descriptors.
  void close();
  // Flushes the new content to the disk: this file's, or everything written to its
  // filesystem, which for many files costs one call instead of one each.
  void flush(bool whole_filesystem) const;
  // Puts the new content in place.
  void commit();

 private:
  std::string path_;    // as the user named it, for messages
  std::string target_;  // the file it replaces, links followed
  Temporary temp_;
  Fd file_;
  dev_t device_ = 0;
};

// Flushes everything written to the filesystems of `replacements`, with one call for each.
void flush_all(const std::vector<Replacement>& replacements);

// The output of `tamsel -o PATH`, replaced as a whole but for three kinds written in place:
// a device or pipe, since renaming a file over it would replace the device node itself; one
// of the process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), written
// through it; and, as cp writes it, a file that may be written in a folder that may not,
// where no temporary file can be made (a run that fails or is interrupted then leaves it
// cut short).
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  int fd() const noexcept;
  // Puts the content written in place: flushed to the disk, then renamed over the file.
  void commit();

 private:
  std::string path_;
  Fd in_place_;
  bool regular_in_place_ = false;
  std::optional<Replacement> replacement_;  // unless the output is written in place
};

// Makes `path` a folder, with the folders above it, where it is none yet.
void make_folders(const std::string& path);

}  // namespace tamsel::cli
