#include "inputs.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "names.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view outline_suffix = ".org";

std::string without_suffix(std::string_view name) {
  if (name.ends_with(outline_suffix)) name.remove_suffix(outline_suffix.size());
  return std::string(name);
}

Input file_input(const std::string& path, const std::string& relative,
                 std::string_view error = {}) {
  if (path == "-") return {"-", "stdin.html"};
  // "notes.org" becomes "notes.html"; a name without the suffix keeps all of itself.
  return {path, without_suffix(relative) + ".html", error};
}

// An outline found below a folder, by its path relative to the folder, or what kept a
// folder or an outline from being read.
struct Found {
  std::string relative;
  std::string error;
};

// Closes a folder being read on every path out of the scope that holds it.
struct FolderCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using OpenFolder = std::unique_ptr<DIR, FolderCloser>;

// Collects the outlines below `folder` as paths relative to `root`, prefixed by `below`.
void walk(const std::string& root, const std::string& below, std::vector<Found>& found) {
  const std::string folder = below.empty() ? root : root + "/" + below;
  const OpenFolder dir(::opendir(folder.c_str()));
  if (!dir) {
    found.push_back({below, quoted_name(folder) + ": cannot read folder: " + std::strerror(errno)});
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.front() == '.') continue;
    const std::string relative = below.empty() ? name : below + "/" + name;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      // Links count as what they point to, except links to folders; a link to nothing, or
      // to a file that cannot be reached, is an outline that cannot be opened.
      struct stat info{};
      if (::stat((root + "/" + relative).c_str(), &info) != 0) {
        if (name.ends_with(outline_suffix)) {
          found.push_back({relative, quoted_name(root + "/" + relative) +
                                         ": cannot open: " + std::strerror(errno)});
        }
        continue;
      }
      type = S_ISDIR(info.st_mode)   ? (entry->d_type == DT_LNK ? DT_LNK : DT_DIR)
             : S_ISREG(info.st_mode) ? DT_REG
                                     : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      walk(root, relative, found);
    } else if (type == DT_REG && name.ends_with(outline_suffix)) {
      found.push_back({relative, {}});
    }
  }
}

}  // namespace

Input::Input(std::string_view path, std::string_view output, std::string_view error) {
  text_.reserve(path.size() + output.size() + error.size() + 2);  // held exactly
  text_.append(path).append(1, '\0');
  output_at_ = static_cast<std::uint32_t>(text_.size());
  text_.append(output).append(1, '\0');
  error_at_ = static_cast<std::uint32_t>(text_.size());
  text_.append(error);
}

std::string Input::name() const {
  return path() == "-" ? "<stdin>" : quoted_name(path());
}

std::string Input::title() const {
  return path() == "-" ? "stdin" : valid_utf8(without_suffix(name_of(path())));
}

bool is_folder(const std::string& path) {
  struct stat info{};
  return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<Input> expand(const std::vector<std::string>& arguments,
                          std::vector<std::string>& notes) {
  std::vector<Input> inputs;
  for (const std::string& argument : arguments) {
    if (!is_folder(argument)) {
      inputs.push_back(file_input(argument, std::string(name_of(argument))));
      continue;
    }
    std::string root = argument;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<Found> found;
    walk(root, {}, found);
    if (found.empty())
      notes.push_back(quoted_name(argument) + ": no outline (*.org) below this folder");
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.relative < b.relative; });
    // Room for them at once, as the list of a large tree is a large part of a run's
    // memory, and doubling it would hold it twice; still doubled for many folders.
    if (const std::size_t needed = inputs.size() + found.size(); needed > inputs.capacity()) {
      inputs.reserve(std::max(needed, 2 * inputs.capacity()));
    }
    for (const Found& each : found) {
      const std::string path = root == "/" ? "/" + each.relative : root + "/" + each.relative;
      inputs.push_back(file_input(path, each.relative, each.error));
    }
  }
  return inputs;
}

}  // namespace tamsel::cli
