// The patterns with which a settings file names some of the files it governs, as ruff's
// per-file-ignores and .gitignore name them: relative to the settings file's folder, '/'
// between folders, '*' and '?' and [...] within a name, "**" for any number of folders. A
// pattern without '/' names files of that name in any folder; one that names a folder
// names every file below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli {

class Glob {
 public:
  // The pattern `text`; nothing, and `why` said, where it is no pattern.
  static std::optional<Glob> parse(std::string_view text, std::string& why);

  // Whether the path `relative` (to the settings file's folder, '/' between its parts)
  // is among the files the pattern names.
  bool matches(std::string_view relative) const;

 private:
  std::vector<std::string> parts_;  // "**" or a pattern of one name
};

}  // namespace tamsel::cli
