// Reading the outline and writing the result, with errors a person can act on.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli {

// A failure to report on one line, naming the file: "NAME: reason".
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole of `path`, or of standard input when `path` is "-".
std::string read_all(const std::string& path);

// Writes `bytes` to standard output.
void write_stdout(std::string_view bytes);

// A new content for the file at a path, written beside it under a temporary name and put
// in its place by `commit`, the way an editor saves: a failed run leaves an existing file as
// it was, and with the content on the disk before the rename, a crash never leaves half of
// one. Writing over a file keeps its permission bits (and, run as root, its owner and
// group); a symbolic link is written through, at its target, and stays a link; a file the
// user may not write is refused. The temporary file is removed if it is never committed.
class Replacement {
 public:
  Replacement(const std::string& path, std::string_view bytes);
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&&) = delete;
  ~Replacement();

  const std::string& path() const noexcept { return path_; }
  // The filesystem the file is on.
  unsigned long device() const noexcept { return device_; }

  // Flushes the new content to the disk: this file's, or everything written to its
  // filesystem, which for many files costs one call instead of one each.
  void flush(bool whole_filesystem) const;
  // Puts the new content in place.
  void commit();

 private:
  std::string path_;    // as the user named it, for messages
  std::string target_;  // the file it replaces, links followed
  std::string temp_;    // empty once committed
  unsigned long device_ = 0;
};

// Flushes everything written to the filesystems of `replacements`, with one call for each.
void flush_all(const std::vector<Replacement>& replacements);

// Replaces the file at `path` with `bytes`, flushed and committed. A device or pipe is
// written in place: renaming a file over it would replace the device node itself.
void write_file(const std::string& path, std::string_view bytes);

// Makes `path` a folder, with the folders above it, where it is none yet.
void make_folders(const std::string& path);

}  // namespace tamsel::cli
