/*
 * Turns a run's inputs into two sorted path lists at construction, then judges one path at a time
 * against them. The unread list is asked first, then the filesystem, and the walked list only for
 * a path found missing.
 */
#include "inputs_read.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "io/paths.hpp"

namespace tamsel::cli {
namespace {

std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace

InputsRead::InputsRead(const InputList& inputs) {
  for (const std::string& folder : inputs.folders()) walked_.push_back(absolute_path(folder));
  for (const Input& input : inputs) {
    if (!input.error().empty() && !input.from_stdin())
      unread_.push_back(absolute_path(input.path()));
  }
  walked_ = sorted(std::move(walked_));
  unread_ = sorted(std::move(unread_));
}

// Needs `sorted` in ascending order, as the constructor leaves both lists, for the binary search.
bool InputsRead::at_or_below(std::string_view path, const std::vector<std::string>& sorted) {
  // Each folder above it looked for in turn, as a tree may hold many that could not be read.
  for (std::size_t end = path.size();; end = path.rfind('/', end - 1)) {
    // Cuts at slashes, so whole names are compared: "/a/bc" tries "/a/bc", "/a" and "/", and never
    // matches "/a/b".
    const std::string_view part = end == 0 ? std::string_view("/") : path.substr(0, end);
    if (std::binary_search(sorted.begin(), sorted.end(), part)) return true;
    if (end == 0 || end == std::string_view::npos) return false;
  }
}

InputsRead::Verdict InputsRead::of(const std::string& path, int& error) const {
  error = 0;
  // Comes before lstat, so a missing note below an unread folder is not taken as gone; `error`
  // stays 0 here.
  if (at_or_below(path, unread_)) return Verdict::unread;
  struct stat info{};
  // lstat does not follow a symbolic link, so one whose target is missing still counts as there.
  if (::lstat(path.c_str(), &info) == 0) return Verdict::there;
  error = errno;
  if (error != ENOENT && error != ENOTDIR) return Verdict::unknown;
  return at_or_below(path, walked_) ? Verdict::gone : Verdict::elsewhere;
}

}  // namespace tamsel::cli
