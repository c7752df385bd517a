#include "paths.hpp"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "files.hpp"

namespace tamsel::cli {

namespace {

// Whether the absolute `path` has no empty, "." or ".." part to take out.
bool normal(std::string_view path) {
  for (std::size_t at = 1; at <= path.size();) {
    const auto end = std::min(path.find('/', at), path.size());
    const auto part = path.substr(at, end - at);
    if ((part.empty() && end != path.size()) || part == "." || part == "..") return false;
    at = end + 1;
  }
  return path.size() == 1 || !path.ends_with('/');
}

}  // namespace

std::string absolute_path(const std::string& path) {
  std::string whole = path;
  if (!path.starts_with('/')) {
    // tamsel never changes its working folder, so it is asked for once.
    static const std::pair<std::string, int> folder = [] {
      std::string cwd(PATH_MAX, '\0');
      if (::getcwd(cwd.data(), cwd.size()) == nullptr) return std::pair(std::string(), errno);
      cwd.resize(cwd.find('\0'));
      return std::pair(cwd, 0);
    }();
    if (folder.second != 0) {
      throw FileError(std::string("the working folder: ") + std::strerror(folder.second));
    }
    whole = (folder.first == "/" ? "" : folder.first) + '/' + path;
  }
  // Most paths are normal already: those a walk of a folder named plainly gives.
  if (normal(whole)) return whole;
  std::string out = std::filesystem::path(whole).lexically_normal().string();
  if (out.size() > 1 && out.ends_with('/')) out.pop_back();
  return out;
}

}  // namespace tamsel::cli
