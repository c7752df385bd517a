// The folder a tree's outputs are written into, and every folder below it, reached without
// following a symbolic link: whatever tamsel writes or removes there lies inside it, whatever
// links the folder holds. A link, or anything else that is no folder, where a folder below
// it would be is refused, with all that would go below it.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "files.hpp"

namespace tamsel::cli {

using SharedFd = std::shared_ptr<const Fd>;

class OutputFolder {
 public:
  // Makes the folder at `path` where there is none, with the folders above it, and opens it;
  // `path` itself may lead through links, as the user named it. Throws FileError.
  explicit OutputFolder(const std::string& path);

  const std::string& path() const noexcept { return path_; }

  // The folder `relative` below it ("" for itself, "a/b" for one two levels down), opened;
  // with `make`, made first where it is missing, the entry of each folder made flushed to the
  // disk. Nothing when it is missing and `make` is false. Throws FileError naming the part that
  // is a link or no folder. Safe to call from many threads.
  std::optional<SharedFd> open(std::string_view relative, bool make);

  // Forgets the folder `relative` and those below it, once removed.
  void forget(std::string_view relative);

 private:
  std::string path_;
  SharedFd root_;
  std::mutex lock_;
  std::map<std::string, SharedFd, std::less<>> open_;  // by their path below it
};

// The part of `relative` before its last slash ("" for a name alone), and the name after it.
std::string_view folder_part(std::string_view relative) noexcept;

}  // namespace tamsel::cli
