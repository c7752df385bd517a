#include "inputs.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/interning.hpp"
#include "names.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view outline_suffix = ".org";
constexpr std::string_view output_suffix = ".html";

std::string without_suffix(std::string_view name) {
  if (name.ends_with(outline_suffix)) name.remove_suffix(outline_suffix.size());
  return std::string(name);
}

void add_file(InputList& inputs, const std::string& path, std::string_view relative,
              std::string_view error = {}) {
  if (path == "-") return inputs.add("-", "stdin.html");
  // "notes.org" becomes "notes.html"; a name without the suffix keeps all of itself.
  inputs.add(path, without_suffix(relative) + std::string(output_suffix), error);
}

// The outlines found below a folder, by their paths relative to the folder, and what kept a
// folder or an outline from being read: the paths packed one after another, each ended by a
// NUL, as a tree's list is held in little more than the bytes of its names.
class Found {
 public:
  void add(std::string_view relative, std::string error = {}) {
    if (!error.empty()) errors_.emplace_back(names_.size(), std::move(error));
    starts_.push_back(names_.size());
    names_.append(relative).append(1, '\0');
  }
  bool empty() const noexcept { return starts_.empty(); }
  std::size_t size() const noexcept { return starts_.size(); }
  // Each path and its error, in sorted path order.
  template <class Each>
  void each_sorted(const Each& each) {
    std::vector<std::string_view> names;
    names.reserve(starts_.size());
    for (const std::size_t start : starts_) names.emplace_back(names_.c_str() + start);
    starts_ = {};
    std::sort(names.begin(), names.end());
    std::sort(errors_.begin(), errors_.end());
    for (const std::string_view name : names) {
      const std::size_t start = static_cast<std::size_t>(name.data() - names_.data());
      const auto error =
          std::lower_bound(errors_.begin(), errors_.end(), start,
                           [](const auto& e, std::size_t at) { return e.first < at; });
      each(name, error != errors_.end() && error->first == start ? std::string_view(error->second)
                                                                 : std::string_view());
    }
  }

 private:
  std::string names_;
  std::vector<std::size_t> starts_;
  std::vector<std::pair<std::size_t, std::string>> errors_;  // by their paths' starts
};

// Closes a folder being read on every path out of the scope that holds it.
struct FolderCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using OpenFolder = std::unique_ptr<DIR, FolderCloser>;

// Collects the outlines below `folder` as paths relative to `root`, prefixed by `below`.
// What cannot be read is listed with its error, so that the run reports it and a site
// removes nothing that lay there: a folder that cannot be opened or read to its end (an I/O
// error, which readdir says only by errno), and an entry whose kind cannot be told.
void walk(const std::string& root, const std::string& below, Found& found) {
  const std::string folder = below.empty() ? root : root + "/" + below;
  const OpenFolder dir(::opendir(folder.c_str()));
  if (!dir) {
    found.add(below, quoted_name(folder) + ": cannot read folder: " + std::strerror(errno));
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        found.add(below, quoted_name(folder) + ": cannot read folder: " + std::strerror(errno));
      }
      return;
    }
    const std::string name = entry->d_name;
    if (name.front() == '.') continue;
    const std::string relative = below.empty() ? name : below + "/" + name;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      // Links count as what they point to, except links to folders; a link to nothing, or
      // to a file that cannot be reached, is an outline that cannot be opened. What is not
      // a link and cannot be looked at may be a folder of outlines.
      struct stat info{};
      const std::string path = root + "/" + relative;
      if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        const bool gone = error == ENOENT && ::lstat(path.c_str(), &info) != 0;
        if (name.ends_with(outline_suffix)) {
          found.add(relative, quoted_name(path) + ": cannot open: " + std::strerror(error));
        } else if (type == DT_UNKNOWN && !gone) {
          found.add(relative, quoted_name(path) + ": cannot read: " + std::strerror(error));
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
      found.add(relative);
    }
  }
}

}  // namespace

void InputList::add(std::string_view path, std::string_view output, std::string_view error) {
  // The path is its beginning and its output's stem, and ".org" or not, mostly: a folder's
  // outlines share the beginning, which is held once.
  std::uint32_t start = Input::whole;
  bool suffix = false;
  if (output.ends_with(output_suffix)) {
    const std::string_view stem = output.substr(0, output.size() - output_suffix.size());
    std::string_view rest = path;
    suffix = rest.ends_with(outline_suffix);
    if (suffix) rest.remove_suffix(outline_suffix.size());
    if (rest.ends_with(stem)) {
      start = interning::intern(rest.substr(0, rest.size() - stem.size()));
    }
  }
  add_text(path, output, error, start, suffix, {});
}

void InputList::add_stdin_as(std::string_view name) {
  add_text("-", without_suffix(name_of(name)) + std::string(output_suffix), {}, Input::whole, false,
           name);
}

void InputList::add_text(std::string_view path, std::string_view output, std::string_view error,
                         std::uint32_t start, bool suffix, std::string_view as) {
  const bool whole = start == Input::whole;
  const bool stdin = path == "-";
  char* const text = texts_.take(output.size() + error.size() + 2 + (whole ? path.size() + 1 : 0) +
                                 (stdin ? as.size() + 1 : 0));
  char* at = text;
  const auto put = [&at](std::string_view part) {
    at = std::copy(part.begin(), part.end(), at);
    *at++ = '\0';
  };
  put(output);
  put(error);
  if (whole) put(path);
  if (stdin) put(as);
  inputs_.push_back(
      Input(text, start, static_cast<std::uint32_t>(output.size() + 1), suffix && !whole));
}

void InputList::add_folder(std::string_view folder) {
  folders_.emplace_back(folder);
}

void InputList::reserve_more(std::size_t more) {
  // Doubled still where many are added, a few at a time.
  if (const std::size_t needed = inputs_.size() + more; needed > inputs_.capacity()) {
    inputs_.reserve(std::max(needed, 2 * inputs_.capacity()));
  }
}

std::string Input::path() const {
  if (start_ == whole) return text_ + error_at_ + error().size() + 1;
  std::string path(interning::text_of(start_));
  path += output().substr(0, output().size() - output_suffix.size());
  if (suffix_) path += outline_suffix;
  return path;
}

bool Input::from_stdin() const noexcept {
  return start_ == whole && std::string_view(text_ + error_at_ + error().size() + 1) == "-";
}

std::string_view Input::stdin_as() const noexcept {
  return from_stdin() ? text_ + error_at_ + error().size() + 3 : "";
}

std::string Input::name() const {
  if (!from_stdin()) return quoted_name(path());
  return stdin_as().empty() ? "<stdin>" : quoted_name(std::string(stdin_as()));
}

std::string Input::title() const {
  return from_stdin() ? "stdin" : valid_utf8(without_suffix(name_of(path())));
}

bool is_folder(const std::string& path) {
  struct stat info{};
  return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

InputList expand(const std::vector<std::string>& arguments, std::vector<std::string>& notes) {
  InputList inputs;
  for (const std::string& argument : arguments) {
    struct stat info{};
    const bool there = argument == "-" || ::stat(argument.c_str(), &info) == 0;
    if (!there || !S_ISDIR(info.st_mode)) {
      // One that is not there is listed as not read from the start, as a missing folder
      // (an unmounted disk, a typo) must not seem a folder of no notes.
      add_file(
          inputs, argument, name_of(argument),
          there ? std::string() : quoted_name(argument) + ": cannot open: " + std::strerror(errno));
      continue;
    }
    std::string root = argument;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    inputs.add_folder(root);
    Found found;
    walk(root, {}, found);
    if (found.empty())
      notes.push_back(quoted_name(argument) + ": no outline (*.org) below this folder");
    // Room for them at once, as the list of a large tree is a large part of a run's
    // memory, and doubling it would hold it twice.
    inputs.reserve_more(found.size());
    found.each_sorted([&](std::string_view relative, std::string_view error) {
      const std::string path =
          root == "/" ? "/" + std::string(relative) : root + "/" + std::string(relative);
      add_file(inputs, path, relative, error);
    });
  }
  return inputs;
}

}  // namespace tamsel::cli
