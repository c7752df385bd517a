/*
 * Turns command-line arguments into the list of inputs to convert, in the order of the arguments.
 * An argument that is no folder becomes one input as it stands, while a folder is walked
 * recursively for names ending in ".org". What the walk finds is sorted before it is added, since
 * readdir promises no order. A folder that cannot be opened becomes an entry carrying a message,
 * placed after that argument's outlines, so the others are still converted.
 */
#include "inputs.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tamsel::cli {
namespace {

constexpr std::string_view outline_suffix = ".org";

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "notes.org" becomes "notes.html"; a name without the suffix keeps all of itself.
std::string page_name(std::string relative) {
  // The match is exact in case: "sub/a.org" gives "sub/a.html", but "A.ORG" gives "A.ORG.html".
  if (ends_with(relative, outline_suffix)) relative.resize(relative.size() - outline_suffix.size());
  return relative + ".html";
}

Input file_input(const std::string& path, const std::string& relative) {
  if (path == "-") return {"-", "<stdin>", "stdin", "stdin.html", {}};
  return {path, path, base_name(path), page_name(relative), {}};
}

// Collects the outlines below `folder` as paths relative to `root`, prefixed by `below`.
void walk(const std::string& root, const std::string& below, std::vector<std::string>& found,
          std::vector<Input>& errors) {
  const std::string folder = below.empty() ? root : root + "/" + below;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    errors.push_back(
        {folder, folder, {}, {}, folder + ": cannot read folder: " + std::strerror(errno)});
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Besides hidden entries this skips "." and "..", without which the recursion would not end.
    if (name.front() == '.') continue;
    const std::string relative = below.empty() ? name : below + "/" + name;
    unsigned char type = entry->d_type;
    // Some file systems report no type in the entry, so stat has to supply it.
    if (type == DT_UNKNOWN || type == DT_LNK) {
      // Links count as what they point to, except links to folders.
      struct stat info {};
      if (::stat((root + "/" + relative).c_str(), &info) != 0) {
        type = DT_UNKNOWN;
      } else {
        // A link to a folder keeps DT_LNK, which neither branch below takes, so a link pointing
        // back up the tree cannot cause an endless walk.
        type = S_ISDIR(info.st_mode)   ? (entry->d_type == DT_LNK ? DT_LNK : DT_DIR)
               : S_ISREG(info.st_mode) ? DT_REG
                                       : DT_UNKNOWN;
      }
    }
    if (type == DT_DIR) {
      walk(root, relative, found, errors);
    } else if (type == DT_REG && ends_with(name, outline_suffix)) {
      found.push_back(relative);
    }
  }
  ::closedir(dir);
}

}  // namespace

bool is_folder(const std::string& path) {
  struct stat info {};
  return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<Input> expand(const std::vector<std::string>& arguments) {
  std::vector<Input> inputs;
  for (const std::string& argument : arguments) {
    if (!is_folder(argument)) {
      inputs.push_back(file_input(argument, base_name(argument)));
      continue;
    }
    std::string root = argument;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<std::string> found;
    std::vector<Input> errors;
    walk(root, {}, found, errors);
    // The order is by bytes of the whole relative path: "a-b.org" comes before "a/x.org", as '-'
    // sorts below '/'.
    std::sort(found.begin(), found.end());
    for (const std::string& relative : found) {
      // For the root "/" the separator is left out, giving "/a.org" and not "//a.org".
      inputs.push_back(file_input(root == "/" ? "/" + relative : root + "/" + relative, relative));
    }
    inputs.insert(inputs.end(), errors.begin(), errors.end());
  }
  return inputs;
}

}  // namespace tamsel::cli
