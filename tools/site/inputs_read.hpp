// What a run read of the notes, which decides what it may take to be gone: a page is
// removed (or named as stale) only where its note is known to be gone, that is missing
// (ENOENT, ENOTDIR) below a folder the run walked, at no place it could not read. So a
// folder named on the command line that is not there (an unmounted disk, a typo), a folder
// that cannot be opened or read to its end, or a note that cannot be looked at, stands for
// what the record says lay there, and a run over part of a tree leaves the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/inputs.hpp"

namespace tamsel::cli {

class InputsRead {
 public:
  // Of the `inputs` of a run: the folders walked and the inputs listed with an error.
  // Throws FileError where a path is relative and the working folder is gone.
  explicit InputsRead(const InputList& inputs);

  enum class Verdict {
    there,      // something is there
    unread,     // at or below what this run could not read
    unknown,    // cannot be looked at (a folder on the way that may not be entered)
    gone,       // missing below a folder this run walked
    elsewhere,  // missing, but below no folder this run walked
  };
  // What the absolute path `path` of a note is to this run; `error` is set to lstat's error,
  // where it failed.
  Verdict of(const std::string& path, int& error) const;

 private:
  // Whether `path` or a folder above it is one of `sorted`.
  static bool at_or_below(std::string_view path, const std::vector<std::string>& sorted);

  std::vector<std::string> walked_;  // absolute, sorted
  std::vector<std::string> unread_;
};

}  // namespace tamsel::cli
