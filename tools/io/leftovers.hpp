// What a run of tamsel that did not end leaves in DIR, and its removal. Every temporary file
// tamsel makes is named `temporaries::name_prefix` + the name of the file it stands in for
// + "." + six random letters and digits, which a name of the user's is not: a file of
// tamsel's own namespace in DIR, as the record is. A run that is killed (SIGKILL), or a
// machine that stops, leaves such files, which a web server or rsync would publish.
//
// So each run that writes into DIR keeps a mark there while it may hold temporary files
// (`.tamsel-writing`): made when it takes the lock of DIR, on the disk before its first
// temporary file is made there, and removed once its last file is in place (a signal that
// ends the run removes it with the temporary files). A run that finds a mark while it holds
// the lock knows that the run that made it did not end, and removes the temporary files
// below DIR: not through a link, in no hidden folder (where no page is written), and in no
// folder that is a site of its own (it holds a record or a mark: another run's, into it).
//
// Calling sequence:
//   WritingMark mark(folder, path, locked);   // under the lock: removes what a mark says
//   mark.made_ns();                           // when the mark was made, by the filesystem
//   mark.before_temporaries();                // before the first temporary file; cheap after
//   mark.remove();                            // when none is left (or when it goes); or take
//   mark.make();                              // it up again
//
// Error handling: a mark that cannot be made or flushed throws FileError; nothing is removed
// where the lock is not held (a filesystem without locks), or where a folder cannot be read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace tamsel::cli {

inline constexpr std::string_view writing_mark_name = ".tamsel-writing";

// Whether `name` is the name of a temporary file of tamsel's.
bool is_temporary_name(std::string_view name) noexcept;

// Removes the temporary files below the open folder `folder` (see above); how many.
std::size_t remove_temporaries_below(int folder);

class WritingMark {
 public:
  // Takes up the mark of the open folder `folder`, whose path messages give as `path`: where
  // one is there and the lock is `held`, the temporary files of the run that left it are
  // removed first, and how many is said in a line.
  WritingMark(int folder, std::string path, bool held);
  ~WritingMark() { remove(); }
  WritingMark(const WritingMark&) = delete;
  WritingMark& operator=(const WritingMark&) = delete;

  // The time the filesystem stamped the mark with when it was made.
  std::int64_t made_ns() const noexcept { return made_ns_; }
  // Makes the mark durable, once, before the first temporary file.
  void before_temporaries();
  void remove() noexcept;
  // Makes it again, on taking the lock again: a mark found there is dealt with as above.
  void make();

 private:
  int folder_;
  std::string path_;
  bool held_;
  std::int64_t made_ns_ = 0;
  std::atomic<bool> flushed_{false};
  std::mutex flushing_;
  bool made_ = false;
};

}  // namespace tamsel::cli
