// What --check reports and how a site is built, as the command line and a notes repository's
// settings say: the repository keeps them in a `[check]` and a `[site]` table of
// `.tamsel.toml` at its root (or in any folder of it above the outlines it governs), found
// as linters find theirs: the nearest one in the outline's folder or above it, within the
// repository. What the command line says wins.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "check/check.hpp"
#include "globs.hpp"
#include "report/formats.hpp"

namespace tamsel::cli {

// A settings file that cannot be read or makes no sense: "FILE:LINE:COLUMN: what".
struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What one settings file, or the command line, says; nothing where it says nothing.
struct CheckSettings {
  std::optional<Codes> select;
  std::optional<Codes> ignore;
  std::optional<bool> strict;
  std::optional<OutputFormat> format;
  // The codes ignored in the files each pattern names; only a settings file has them.
  std::vector<std::pair<Glob, Codes>> per_file_ignores;
};

// What a `[site]` table says of a site build (-d); nothing where it says nothing.
struct SiteFileSettings {
  std::optional<bool> page;
  std::optional<bool> index;
  std::optional<bool> delete_stale;
  std::optional<std::string> css;
  std::optional<std::string> title;
  std::optional<std::string> base_url;
  // The notes left out of the site, by patterns relative to `folder`, the settings file's.
  std::vector<Glob> exclude;
  std::optional<std::vector<std::string>> exclude_tags;
  std::optional<std::uint64_t> attachment_max;
  std::string folder;
};

// What one settings file says, and the folder it lies in.
struct FileSettings {
  CheckSettings check;
  SiteFileSettings site;
  std::string folder;
};

// What --check does with one outline.
struct CheckRules {
  Codes reported = Codes::all();
  bool strict = false;                       // warnings count for the exit status too
  OutputFormat format = OutputFormat::text;  // the run's, the same for every outline
  bool fix = false;  // --fix: what tamsel can mend (W401) is mended, and not reported
};

// The codes a comma-separated list names ("E102,W2"); throws SettingsError naming `what`
// (the option) and the name that stands for no code.
Codes codes_listed(const std::string& list, const std::string& what);

// The settings of the file `path`, whose text is `text`; throws SettingsError.
FileSettings parse_settings(const std::string& text, const std::string& path);

// The settings files of the notes: in an outline's folder and the folders above it, up to
// the first that holds ".git" (a repository's top) or that may not be searched, or the
// filesystem's root; the nearest governs. A file owned by another user than the one running
// tamsel and root is named in a line and not used, unless `any_owner` (--trust-settings).
class SettingsFinder {
 public:
  // `given` is what the command line said.
  explicit SettingsFinder(CheckSettings given, bool any_owner = false)
      : given_(std::move(given)), any_owner_(any_owner) {}

  // The rules for the outline at `path` ("-" for standard input, which the current folder
  // governs); throws SettingsError.
  CheckRules rules_for(const std::string& path);

  // The format of the report on the inputs `paths`: the command line's, else that of the
  // settings of the first; throws SettingsError.
  OutputFormat format_for(const std::vector<std::string>& paths);

  // What governs a site built from `path` (a folder of outlines, an outline, or "-"): the
  // nearest settings in the folder, or the outline's folder, or above it; throws
  // SettingsError.
  const SiteFileSettings& site_for(const std::string& path);

 private:
  // The settings of the nearest .tamsel.toml in `folder` (absolute) or above it.
  const FileSettings& settings_in(const std::string& folder);
  // Those governing what a command line's argument names: a folder, an outline or "-".
  const FileSettings& settings_of_argument(const std::string& path);

  CheckSettings given_;
  bool any_owner_;
  std::map<std::string, FileSettings> found_;  // by folder
};

// The text `tamsel --list-codes` prints: each code, its kind and meaning.
std::string code_list();

}  // namespace tamsel::cli
