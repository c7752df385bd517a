// Paths cut at their last slash, the one way tamsel splits them, and made absolute.
#pragma once

#include <string>
#include <string_view>

namespace tamsel::cli {

// The last part of `path`, after its last slash: the name of the file it leads to.
constexpr std::string_view name_of(std::string_view path) noexcept {
  return path.substr(path.rfind('/') + 1);  // npos + 1 is 0: no slash, all of it
}

// The folder `path` names a file in: "." for a bare name, "/" for a file at the root.
inline std::string folder_of(std::string_view path) {
  const std::string_view folder = path.substr(0, path.size() - name_of(path).size());
  if (folder.empty()) return ".";
  return folder.size() == 1 ? "/" : std::string(folder.substr(0, folder.size() - 1));
}

// The path `path` made absolute against the working folder and normalised, lexically (links
// are kept): "/notes/a.org" for "../notes/./a.org" from "/site". Throws FileError when the
// working folder is needed and gone.
std::string absolute_path(const std::string& path);

}  // namespace tamsel::cli
