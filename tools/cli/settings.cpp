/*
 * Finds the .tamsel.toml that governs a path, turns its text into typed settings, and works out
 * from them the rules a check runs by. SettingsFinder climbs from a path's folder towards the
 * root, and what it finds for a folder is kept in found_, so notes that share folders share one
 * search. The text passes through parse_settings, which hands the [check] and [site] tables each
 * to a reader of its own. A value of the wrong kind or an unknown key throws SettingsError with
 * its file, line and column. A setting the file leaves out stays unset, so that the lookups at the
 * end can put given_ first, then the file, then a default.
 */
#include "settings.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include <toml++/toml.h>

#include "base/limits.hpp"
#include "io/files.hpp"
#include "io/names.hpp"
#include "toml_bounds.hpp"

namespace tamsel::cli {
namespace {

constexpr const char* file_name = ".tamsel.toml";

std::string place(const std::string& path, const toml::source_region& where) {
  return quoted_name(path) + ":" + std::to_string(where.begin.line) + ":" +
         std::to_string(where.begin.column);
}

// The codes an array of names lists; throws SettingsError at the first that names none.
Codes codes_of(const toml::node& node, const std::string& key, const std::string& path) {
  const toml::array* names = node.as_array();
  if (names == nullptr) {
    throw SettingsError(place(path, node.source()) + ": " + key +
                        " is a list of codes, such as [\"E102\", \"W201\"]");
  }
  // Names add up as a union, so a repeated code, or one that another name already covers, changes
  // nothing.
  Codes codes;
  for (const toml::node& name : *names) {
    const auto text = name.value<std::string>();
    if (!text)
      throw SettingsError(place(path, name.source()) + ": a code is a string, such as \"E102\"");
    const Codes named = Codes::named(*text);
    if (named.empty()) {
      throw SettingsError(place(path, name.source()) + ": unknown code '" + *text +
                          "' (tamsel --list-codes lists them)");
    }
    codes = codes | named;
  }
  return codes;
}

// The text of the settings file `file`, or nothing where there is none or it is not to be
// used: one owned by another user than the one running tamsel and root (as git refuses a
// repository of another's, since anyone who may write in a folder above the notes could
// otherwise silence findings or point the pages at a stylesheet of theirs), unless
// `any_owner`; one not used so is named in a line. Its owner is read off the file opened.
std::optional<std::string> read_settings(const std::filesystem::path& file, bool any_owner) {
  const std::string path = file.string();
  try {
    const auto opened = open_regular(path, path, limits::largest_settings);
    if (!opened) return std::nullopt;
    // The open descriptor is asked, not the path: a file renamed into place meanwhile cannot make
    // the owner looked at and the text read belong to two different files.
    struct stat info{};
    if (::fstat(opened->fd.get(), &info) != 0) fail(path, "cannot read", errno);
    if (!any_owner && info.st_uid != ::geteuid() && info.st_uid != 0) {
      write_to_stderr("tamsel: note: " + quoted_name(path) + ": not used: it belongs to user " +
                      std::to_string(info.st_uid) + ", not to you (" + std::to_string(::geteuid()) +
                      ") or root; --trust-settings reads it whoever owns it\n");
      // To settings_in this is the same as no file, so its search goes on in the folder above.
      return std::nullopt;
    }
    return read_whole(*opened, path, limits::largest_settings);
  } catch (const FileError& e) {
    // Callers then have one type to catch, whether a file could not be read or its text was wrong.
    throw SettingsError(e.what());
  }
}

// Whether `name` in `folder` is there; false where it is not, or the folder may not be
// searched.
bool there(const std::filesystem::path& folder, const char* name) {
  // lstat does not follow a link, so a link that leads nowhere still counts as there.
  struct stat info{};
  return ::lstat((folder / name).c_str(), &info) == 0;
}

}  // namespace

// Splits `list` at its commas and joins the codes of each name. For "E1,W201", of 7 characters,
// the first comma is at 2, which gives "E1" and the next start 3; no comma follows, so the end, 7,
// stands in for one, which gives "W201" and the start 8, past the end. Names are looked up as
// written, spaces included, and `what` opens the message where one is unknown.
Codes codes_listed(const std::string& list, const std::string& what) {
  Codes codes;
  std::size_t start = 0;
  // With <= rather than <, the empty name after a trailing comma, or of an empty list, is looked
  // up too, not passed over.
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    const Codes named = Codes::named(name);
    if (named.empty()) {
      throw SettingsError(what + ": unknown code '" + name + "' (tamsel --list-codes lists them)");
    }
    codes = codes | named;
    start = comma + 1;
  }
  return codes;
}

namespace {

// The patterns of `table`, each with the codes ignored in the files it names.
std::vector<std::pair<Glob, Codes>> per_file_ignores(const toml::node& node,
                                                     const std::string& path) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    throw SettingsError(place(path, node.source()) +
                        ": per-file-ignores is a table of patterns and codes, such as "
                        "\"journal/**\" = [\"E102\"]");
  }
  std::vector<std::pair<Glob, Codes>> ignores;
  // The order of the patterns does not matter, as rules_for adds up the codes of each one that
  // matches.
  for (const auto& [pattern, codes] : *table) {
    std::string why;
    auto glob = Glob::parse(pattern.str(), why);
    if (!glob) {
      throw SettingsError(place(path, pattern.source()) + ": '" + std::string(pattern.str()) +
                          "' is no pattern: " + why);
    }
    ignores.emplace_back(std::move(*glob), codes_of(codes, "a pattern's value", path));
  }
  return ignores;
}

// Members are set just for the keys the table holds: rules_for must tell a `strict = false` that
// was written from a strict never mentioned.
CheckSettings check_settings(const toml::table& table, const std::string& path) {
  CheckSettings settings;
  for (const auto& [name, value] : table) {
    if (name.str() == "per-file-ignores") {
      settings.per_file_ignores = per_file_ignores(value, path);
    } else if (name.str() == "output-format") {
      const auto text = value.value<std::string>();
      // A value that is no string and a name that is no format both end as nothing here, and share
      // the message below.
      settings.format = text ? output_format_named(*text) : std::nullopt;
      if (!settings.format) {
        throw SettingsError(place(path, value.source()) + ": output-format is one of " +
                            std::string(output_format_names));
      }
    } else if (name.str() == "select") {
      settings.select = codes_of(value, "select", path);
    } else if (name.str() == "ignore") {
      settings.ignore = codes_of(value, "ignore", path);
    } else if (name.str() == "strict" && value.is_boolean()) {
      settings.strict = value.as_boolean()->get();
    } else if (name.str() == "strict") {
      throw SettingsError(place(path, value.source()) + ": strict is true or false");
    } else {
      throw SettingsError(place(path, value.source()) + ": unknown setting '" +
                          std::string(name.str()) +
                          "' in [check]; the settings are select, ignore, strict, "
                          "output-format and per-file-ignores");
    }
  }
  return settings;
}

// The strings of the array `node`, the setting `key`; throws SettingsError where it is
// not one.
std::vector<std::string> strings_of(const toml::node& node, const std::string& key,
                                    const std::string& path) {
  // Copying stops at the first item that is no string, and the shorter result then gives it away:
  // ["a", 3, "b"] yields 1 string for an array of 3, and throws. An empty array yields 0 for 0,
  // and is a valid empty list.
  const toml::array* array = node.as_array();
  std::vector<std::string> strings;
  if (array != nullptr) {
    for (const toml::node& item : *array) {
      if (!item.is_string()) break;
      strings.push_back(item.as_string()->get());
    }
  }
  if (array == nullptr || strings.size() != array->size()) {
    throw SettingsError(place(path, node.source()) + ": " + key + " is a list of strings");
  }
  return strings;
}

std::vector<Glob> globs_of(const toml::node& node, const std::string& path) {
  std::vector<Glob> globs;
  for (const std::string& pattern : strings_of(node, "exclude", path)) {
    std::string why;
    auto glob = Glob::parse(pattern, why);
    if (!glob) {
      // The strings come without their places, so the message points at the whole array and names
      // the pattern instead.
      throw SettingsError(place(path, node.source()) + ": '" + pattern + "' is no pattern: " + why);
    }
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// Keys with a shape of their own are dealt with first, each ending in `continue`. The rest are
// plain booleans or strings, for which the key picks the member to fill through a pointer; a key
// that picks neither is unknown.
SiteFileSettings site_settings(const toml::table& table, const std::string& path) {
  SiteFileSettings settings;
  for (const auto& [name, value] : table) {
    const std::string key(name.str());
    if (key == "exclude") {
      settings.exclude = globs_of(value, path);
      continue;
    }
    if (key == "exclude-tags") {
      settings.exclude_tags = strings_of(value, key, path);
      continue;
    }
    if (key == "attachment-max") {
      const auto bytes = value.value<std::int64_t>();
      // is_integer is asked as well because value<std::int64_t>() also converts a float that is
      // whole, such as 5.0. The sign is tested before the cast below, which would turn -1 into the
      // largest unsigned number.
      if (!value.is_integer() || !bytes || *bytes < 0) {
        throw SettingsError(place(path, value.source()) +
                            ": attachment-max is a number of bytes, 0 or more");
      }
      settings.attachment_max = static_cast<std::uint64_t>(*bytes);
      continue;
    }
    // At most one of the two pointers is set: "css" leaves `flag` null and points `text` at
    // settings.css. A new boolean or string setting needs a line here or below, and its name in
    // the message at the end.
    std::optional<bool>* flag = key == "page"     ? &settings.page
                                : key == "index"  ? &settings.index
                                : key == "delete" ? &settings.delete_stale
                                                  : nullptr;
    std::optional<std::string>* text = key == "css"        ? &settings.css
                                       : key == "title"    ? &settings.title
                                       : key == "base-url" ? &settings.base_url
                                                           : nullptr;
    if (flag != nullptr && value.is_boolean()) {
      *flag = value.as_boolean()->get();
    } else if (flag != nullptr) {
      throw SettingsError(place(path, value.source()) + ": " + key + " is true or false");
    } else if (text != nullptr && value.is_string()) {
      *text = value.as_string()->get();
    } else if (text != nullptr) {
      throw SettingsError(place(path, value.source()) + ": " + key + " is a string");
    } else {
      throw SettingsError(
          place(path, value.source()) + ": unknown setting '" + key +
          "' in [site]; the settings are page, index, css, title, base-url, delete, "
          "exclude, exclude-tags and attachment-max");
    }
  }
  return settings;
}

}  // namespace

FileSettings parse_settings(const std::string& text, const std::string& path) {
  // Done on the raw text, before the parser is given it.
  check_toml_bounds(text, path);
  toml::table table;
  try {
    table = toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    throw SettingsError(place(path, error.source()) + ": " + std::string(error.description()));
  }
  FileSettings settings;
  for (const auto& [key, node] : table) {
    // The kind of the node is part of the test, so `check = 1` is refused below just as an unknown
    // key is, and so is a setting written outside of any table.
    if (key.str() == "check" && node.is_table()) {
      settings.check = check_settings(*node.as_table(), path);
    } else if (key.str() == "site" && node.is_table()) {
      settings.site = site_settings(*node.as_table(), path);
    } else {
      throw SettingsError(place(path, node.source()) + ": '" + std::string(key.str()) +
                          "' is no setting; the file holds a [check] and a [site] table");
    }
  }
  return settings;
}

// Climbs by calling itself on the parent, and keeps the answer for each folder passed. With a file
// in /n alone, asking for /n/a/b fills the entries of /n, /n/a and /n/a/b, all with `folder` as
// /n. The nearest file wins whole; nothing is merged from those above it. Where reading or parsing
// throws, no entry is made, and the next call tries again.
const FileSettings& SettingsFinder::settings_in(const std::string& folder) {
  if (const auto at = found_.find(folder); at != found_.end()) return at->second;
  const std::filesystem::path here(folder);
  const std::filesystem::path file = here / file_name;
  FileSettings settings;
  // A folder that may not be searched ends the search, as the folder of a repository does
  // (one holding ".git", a folder or a worktree's file): what lies above the notes'
  // repository is not theirs.
  struct stat info{};
  // errno is read only once lstat has failed. ENOENT also comes from a folder that does not exist,
  // so the search for a path not there yet goes on above it.
  const bool searchable = ::lstat(file.c_str(), &info) == 0 || errno == ENOENT;
  if (const auto text = searchable ? read_settings(file, any_owner_) : std::nullopt) {
    settings = parse_settings(*text, file.string());
    // Kept since folders below share these settings: patterns are matched relative to the file's
    // folder, not to the folder asked for.
    settings.folder = settings.site.folder = folder;
  } else if (searchable && !there(here, ".git") && here.has_parent_path() &&
             here.parent_path() != here) {
    // The root is its own parent, which the condition above tests for, or this would never end.
    settings = settings_in(here.parent_path().string());
  }
  return found_.emplace(folder, settings).first->second;
}

namespace {

// The folder whose settings govern `path`: the folder it names, or the outline's.
std::string governing_folder(const std::string& path, bool folder_itself) {
  namespace fs = std::filesystem;
  fs::path folder;
  try {
    folder = path == "-" ? fs::current_path() : fs::absolute(path);
    if (path != "-" && !folder_itself) folder = folder.parent_path();
  } catch (const fs::filesystem_error& e) {
    // The working folder, which a relative path and standard input are found from, is gone.
    throw SettingsError("the working folder: " + e.code().message());
  }
  // Equal folders need equal text, being keys of found_. "/n/a/../b" becomes "/n/b" by its text
  // alone, links not followed, and "/n/." becomes "/n/", whose slash is cut off next. Left on, it
  // would make the parent of "/n/b/" the same folder "/n/b". A lone "/" is kept.
  std::string normal = folder.lexically_normal().string();
  if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal;
}

}  // namespace

const FileSettings& SettingsFinder::settings_of_argument(const std::string& path) {
  std::error_code error;
  // The form that takes an error code does not throw: a path that is missing or cannot be looked
  // at counts as a file, governed by the folder it would lie in.
  const bool folder = path != "-" && std::filesystem::is_directory(path, error);
  return settings_in(governing_folder(path, folder));
}

const SiteFileSettings& SettingsFinder::site_for(const std::string& path) {
  return settings_of_argument(path).site;
}

// Each setting is taken from given_, else from the file, else by default: all codes selected, none
// ignored, not strict. Ignoring wins over selecting, so selecting E1 and ignoring E102 leaves the
// other E1 codes. Only the codes and strictness are filled in here, not the format or the fix that
// CheckRules also holds.
CheckRules SettingsFinder::rules_for(const std::string& path) {
  const FileSettings& file = settings_in(governing_folder(path, false));
  const CheckSettings& kept = file.check;
  const Codes select = given_.select.value_or(kept.select.value_or(Codes::all()));
  Codes ignore = given_.ignore.value_or(kept.ignore.value_or(Codes()));
  // Standard input has no path to match. Where no file was found the list is empty, so
  // `file.folder` is set whenever it is used below.
  if (!kept.per_file_ignores.empty() && path != "-") {
    namespace fs = std::filesystem;
    // With settings in /n, the note /n/journal/may.org is matched as "journal/may.org", from
    // whatever folder tamsel is run.
    const std::string relative =
        fs::absolute(path).lexically_normal().lexically_relative(file.folder).string();
    for (const auto& [glob, codes] : kept.per_file_ignores) {
      // Every pattern that matches adds its codes, and they add to an `ignore` from given_ too,
      // which replaces only the file's own `ignore`.
      if (glob.matches(relative)) ignore = ignore | codes;
    }
  }
  return {select.without(ignore), given_.strict.value_or(kept.strict.value_or(false))};
}

// One format serves the whole run, so the first path alone decides it, and the files governing the
// others are not asked. With no paths, the working folder's settings count.
OutputFormat SettingsFinder::format_for(const std::vector<std::string>& paths) {
  if (given_.format) return *given_.format;
  const FileSettings& first = settings_of_argument(paths.empty() ? "-" : paths.front());
  return first.check.format.value_or(OutputFormat::text);
}

std::string code_list() {
  std::string out =
      "The codes of what --check finds (--select, --ignore, or a [check] table in\n"
      ".tamsel.toml; a code's beginning, such as E1, stands for all it begins):\n";
  for (const CodeFacts& facts : all_codes) {
    out += "  ";
    out += facts.name;
    // Both words are padded to one width, so that the meanings after them line up.
    out += facts.warning ? "  warning  " : "  error    ";
    out += facts.meaning;
    out += '\n';
  }
  return out;
}

}  // namespace tamsel::cli
