// Outputs written whole: under a temporary name beside the file they replace, flushed, and
// renamed into place, or written in place where nothing else will do.
//
// Calling sequence of a `Replacement`:
//   Replacement out(folder, name, path, may_replace);  // judges the file there
//   out.write(bytes) ...                               // compared with it while they match
//   out.close();                                       // out.unchanged(): nothing to put
//   out.flush(); out.commit(); out.flush_folder();     // one alone, or for many at once:
//   commit_together({&out, ...});
//   out.stamp();                                       // what is in place now, for a record
//
// Error handling: every step throws FileError naming the file (a link, a file that is not
// tamsel's, one changed while it was written, no room), and leaves the file there as it
// was: a temporary file is removed when its replacement goes without being committed, and
// on a signal; `commit_together` returns each file's error instead, an empty string where
// it is in place.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.hpp"
#include "output_folder.hpp"

namespace tamsel::cli {

// Where writing to `path` must go: `path` itself, or for a symbolic link the file it finally
// names, followed link by link as open() would. `info` is set to that file's status, and
// `exists` to whether there is one. Throws FileError.
std::string written_path(const std::string& path, struct stat& info, bool& exists);

// A temporary file (see temporaries.hpp), removed when this goes unless it was released.
class Temporary {
 public:
  Temporary() = default;
  Temporary(Temporary&& other) noexcept;
  Temporary& operator=(Temporary&& other) noexcept;
  ~Temporary();
  const std::string& path() const noexcept { return path_; }
  // Takes on the listed file `path` of the open folder `folder`.
  void adopt(int folder, std::string path) noexcept;
  // Keeps the file: it has been renamed into place.
  void release() noexcept { path_.clear(); }

 private:
  int folder_ = AT_FDCWD;
  std::string path_;
};

// Whether tamsel may replace the regular file it found where it writes, by its status and a
// descriptor open on it for reading (-1 where it could not be opened).
using MayReplace = std::function<bool(const struct stat&, int)>;

// A new content for the file at a path, written beside it under a temporary name and put
// in its place by `commit`, the way an editor saves: a failed or interrupted run leaves an
// existing file as it was, and with the content on the disk before the rename, a crash
// never leaves half of one. Each flush waits on this file alone, never on what other
// processes write: its write-back starts as soon as it is written (`close`), and `flush`
// waits for it, so that the flushes of many files overlap their writes. Writing over a file
// keeps its permission bits (and, run as root, its owner and group); a file the user may
// not write is refused. The temporary file is removed if it is never committed.
class Replacement final : public Sink {
 public:
  // The file at `path`; a symbolic link is written through, at its target, and stays a link.
  explicit Replacement(const std::string& path);
  // The file `name` in `folder` (see output_folder.hpp), which messages call `path`, left
  // as it is where it would not change, its modification time too (no temporary file is
  // made while what is written matches it): a symbolic link or any other file that is not a
  // regular one is never written through or replaced, nor is a regular one that
  // `may_replace` refuses, once what is written differs from it.
  Replacement(SharedFd folder, std::string name, std::string path, MayReplace may_replace);
  Replacement(Replacement&& other) noexcept = default;
  Replacement& operator=(Replacement&& other) noexcept = default;

  void write(std::string_view bytes) override;
  const std::string& path() const noexcept { return path_; }
  // The folder whose entry `commit` changes, by its path, which `flush_folder` makes last.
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
  // Flushes the entries of the folder, so that the rename stays after a crash.
  void flush_folder() const;
  // The stamp of the file now in place, or nothing if it is no regular file.
  std::optional<Stamp> stamp() const;

 private:
  friend std::vector<std::string> commit_together(const std::vector<Replacement*>& files);

  int at() const noexcept { return folder_ ? folder_->get() : AT_FDCWD; }
  // Whether a batch flushes it on its own (as its folder then commits it), or, with the
  // filesystem it is on, through a folder of it.
  bool flushed_alone() const noexcept { return folder_commits_it_ || !folder_; }
  // How many of the first bytes of `bytes` match the file replaced where writing has got
  // to; moves on past them.
  std::size_t matching(std::string_view bytes);
  // Makes the temporary file, holding what matched so far, and stops comparing.
  void start_temporary();

  SharedFd folder_;     // where `target_` lies; the working folder when there is none
  std::string path_;    // as the user named it, for messages
  std::string target_;  // the file it replaces, links followed, in `folder_`
  MayReplace may_replace_;
  struct stat existing_{};
  bool exists_ = false;
  Temporary temp_;
  Fd file_;
  Fd old_;                   // the file replaced, while what is written matches it
  std::size_t matched_ = 0;  // bytes of it matched
  bool unchanged_ = false;
  bool folder_commits_it_ = false;  // the flush of its folder makes the content durable too
  dev_t device_ = 0;                // of the temporary file, once closed
};

// Puts closed replacements in place together, each as safe from a crash as one put in place
// alone, at the cost of a flush per batch rather than a wait per file. Where the flush of a
// folder commits everything whose write-back has ended (ext4 with a journal), each file's
// write-back is waited for, the files renamed, and each folder they went into flushed once.
// On any other filesystem, the filesystem is flushed once (syncfs: every file's content and
// its size and blocks on the disk), then the files are renamed, and the filesystem flushed
// once more for the renames; those flushes wait on whatever else is being written to it, as
// `sync` does. Returns why each file failed, in order, empty where it did not: a flush that
// fails fails every file it was for.
std::vector<std::string> commit_together(const std::vector<Replacement*>& files);

// The output of `tamsel -o PATH`, replaced as a whole but for three kinds written in place:
// a device or pipe, since renaming a file over it would replace the device node itself; one
// of the process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), written
// through it; and, as cp writes it, a file that may be written in a folder that may not,
// where no temporary file can be made (a run that fails or is interrupted then leaves it
// cut short).
class OutputFile final : public Sink {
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

}  // namespace tamsel::cli
