// Reading an outline and writing its result as they go, with errors a person can act on.
#pragma once

#include <sys/stat.h>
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

// Where the bytes of an output go, in order.
class Destination {
 public:
  virtual void write(std::string_view bytes) = 0;

 protected:
  ~Destination() = default;
};

// A descriptor written as it is: standard output, say.
class DescriptorOutput final : public Destination {
 public:
  // `name` is what messages call the file written.
  DescriptorOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  void write(std::string_view bytes) override { write_all(fd_, bytes, name_); }

 private:
  int fd_;
  std::string name_;
};

// A buffer that passes what it holds on to a destination whenever it is full, so the output
// of any size passes through a block of a fixed size.
class FileSink final : public HeapBuffer {
 public:
  FileSink(Destination& to, std::size_t block) : HeapBuffer(block), to_(to) {}

  std::size_t drain(std::size_t used) override;

  // Passes on the first `held` bytes of the block, and then `bytes`.
  void write(std::size_t held, std::string_view bytes = {});

 private:
  Destination& to_;
};

// A new content for the file at a path, written beside it under a temporary name and put
// in its place by `commit`, the way an editor saves: a failed or interrupted run leaves an
// existing file as it was, and with the content on the disk before the rename, a crash
// never leaves half of one. Each flush waits on this file alone, never on what other
// processes write: its write-back starts as soon as it is written (`close`), and `flush`
// waits for it, so that the flushes of many files overlap their writes. Writing over a file
// keeps its permission bits (and, run as root, its owner and group); a symbolic link is
// written through, at its target, and stays a link; a file the user may not write is
// refused. The temporary file is removed if it is never committed.
class Replacement final : public Destination {
 public:
  // With `keep_unchanged`, a file whose content would not change is left as it is, its
  // modification time too: no temporary file is made while what is written matches it.
  explicit Replacement(const std::string& path, bool keep_unchanged = false);
  Replacement(Replacement&& other) noexcept = default;
  Replacement& operator=(Replacement&& other) noexcept = default;

  void write(std::string_view bytes) override;
  const std::string& path() const noexcept { return path_; }
  // The folder whose entry `commit` changes, which `flush_folder` makes last.
  std::string folder() const;
  // Whether the file was left as it was (after `close`); then `flush` and `commit` do
  // nothing.
  bool unchanged() const noexcept { return unchanged_; }

  // Closes the temporary file once the content is written, having started its write-back,
  // so that many replacements waiting to be committed hold no descriptors.
  void close();
  // Waits until the new content is on the disk, or, where the flush of the folder after
  // `commit` will put it there (see files.cpp), until its write-back has ended.
  void flush() const;
  // Puts the new content in place.
  void commit();

 private:
  // How many of the first bytes of `bytes` match the file replaced where writing has got
  // to; moves on past them.
  std::size_t matching(std::string_view bytes);
  // Makes the temporary file, holding what matched so far, and stops comparing.
  void start_temporary();

  std::string path_;    // as the user named it, for messages
  std::string target_;  // the file it replaces, links followed
  struct stat existing_ {};
  bool exists_ = false;
  Temporary temp_;
  Fd file_;
  Fd old_;                   // the file replaced, while what is written matches it
  std::size_t matched_ = 0;  // bytes of it matched
  bool unchanged_ = false;
  bool folder_commits_it_ = false;  // the flush of its folder makes the content durable too
};

// Flushes the entries of `folder` to the disk, so that the files renamed into it stay renamed
// after a crash.
void flush_folder(const std::string& folder);

// The output of `tamsel -o PATH`, replaced as a whole but for three kinds written in place:
// a device or pipe, since renaming a file over it would replace the device node itself; one
// of the process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), written
// through it; and, as cp writes it, a file that may be written in a folder that may not,
// where no temporary file can be made (a run that fails or is interrupted then leaves it
// cut short).
class OutputFile final : public Destination {
 public:
  explicit OutputFile(const std::string& path);
  void write(std::string_view bytes) override;
  // Puts the content written in place: flushed to the disk, then renamed over the file.
  void commit();

 private:
  std::string path_;
  Fd in_place_;
  bool regular_in_place_ = false;
  std::optional<Replacement> replacement_;  // unless the output is written in place
};

// Makes `path` a folder, with the folders above it, where it is none yet; the entry of each
// folder made is flushed to the disk.
void make_folders(const std::string& path);

}  // namespace tamsel::cli
