/*
 * Takes unused names out of a note's suppression lines and puts the mended text in the note's
 * place. The text is edited wholly in memory, line by line, and anything not named for removal is
 * copied byte for byte. The file is then replaced by renaming a finished temporary over it, so a
 * reader finds either the old note or the new one whole. The stamp from the earlier check is
 * compared before reading and again just before the rename, since the columns hold only for that
 * text.
 */
#include "fix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "check/suppressions.hpp"
#include "io/files.hpp"
#include "io/paths.hpp"
#include "io/temporaries.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

// `line` (without its end) without the names at `columns`; nothing where none is left.
std::optional<std::string> line_without(std::string_view line,
                                        const std::vector<std::size_t>& columns) {
  // Columns count characters from 1, so `column - 1` characters stand before a name, and the cut
  // is made at the byte where they end.
  const auto suppression = suppression_of(line);
  if (!suppression) return std::string(line);
  std::string kept;
  std::size_t from = 0;
  std::size_t left = suppression->names.size();
  for (const SilencedName& name : suppression->names) {
    if (std::find(columns.begin(), columns.end(), name.column) == columns.end()) continue;
    // The blanks before a name go with it, but never back past `from`, the end of the last name
    // cut: cutting the second of "a b c" leaves "a c".
    std::size_t begin = bytes_of_characters(line, name.column - 1);
    while (begin > from && (line[begin - 1] == ' ' || line[begin - 1] == '\t')) --begin;
    kept.append(line.substr(from, begin - from));
    from = bytes_of_characters(line, name.end_column - 1);
    --left;
  }
  if (left == 0) return std::nullopt;
  kept.append(line.substr(from));
  return kept;
}

}  // namespace

std::optional<std::string> without_unused(std::string_view text, std::vector<Unused> unused) {
  if (unused.empty()) return std::nullopt;
  // In the order of their lines, walked once beside the text's.
  std::sort(unused.begin(), unused.end());
  std::string out;
  std::size_t number = 1;
  auto next = unused.begin();
  for (std::size_t at = 0; at < text.size(); ++number) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = text.substr(at, end - at);
    at = end;
    std::vector<std::size_t> columns;
    // Both run in line order, so one pass serves; `<=` also steps over an entry for a line already
    // behind, which would otherwise hold up those after it.
    for (; next != unused.end() && next->first <= number; ++next) {
      if (next->first == number) columns.push_back(next->second);
    }
    if (columns.empty()) {
      out.append(line);
      continue;
    }
    std::size_t ending = 0;  // the bytes of its end, CRLF or LF
    while (ending < line.size() &&
           (line[line.size() - 1 - ending] == '\n' || line[line.size() - 1 - ending] == '\r')) {
      ++ending;
    }
    // A line left with no names is dropped along with its ending, so no blank line stays in its
    // place.
    if (const auto kept = line_without(line.substr(0, line.size() - ending), columns)) {
      out.append(*kept).append(line.substr(line.size() - ending));
    }
  }
  return out;
}

std::size_t mend_note(const std::string& path, const std::string& name, const Stamp& read,
                      const std::vector<Unused>& unused) {
  // `lstat` sees a link itself; a rename over it would replace the link and leave its target
  // unmended.
  struct stat before{};
  if (::lstat(path.c_str(), &before) != 0) {
    throw FileError(name + ": not mended: " + std::strerror(errno));
  }
  if (S_ISLNK(before.st_mode)) {
    throw FileError(name + ": not mended: a symbolic link (mend the file it leads to)");
  }
  if (!S_ISREG(before.st_mode)) throw FileError(name + ": not mended: not a regular file");
  if (before.st_nlink > 1) {
    throw FileError(name +
                    ": not mended: the file has other names (hard links), which a new "
                    "file would leave as they are");
  }
  const auto changed = [&] {
    throw FileError(name + ": not mended: it changed since it was checked");
  };
  if (stamp_from(before) != read) changed();
  const auto file = open_regular(path, name, std::size_t{1} << 30);
  if (!file) changed();
  const std::string whole = read_whole(*file, name, std::size_t{1} << 30);
  const std::string_view body = without_bom(whole);  // as it was checked
  auto text = without_unused(body, unused);
  if (!text) return 0;
  // Puts back the bytes `without_bom` left off, none where the sizes are equal.
  text->insert(0, whole.substr(0, whole.size() - body.size()));
  const std::string folder = folder_of(path);
  const Fd at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) throw FileError(name + ": not mended: " + std::strerror(errno));
  std::string temp = std::string(temporaries::name_prefix) + std::string(name_of(path)) + ".XXXXXX";
  // Made in the note's own folder, as a rename cannot cross filesystems.
  const Fd out(temporaries::create(at.get(), temp, 0600));
  if (out.get() < 0) throw FileError(name + ": not mended: " + std::strerror(errno));
  // `why` is already a string of its own here, so removing the temporary cannot change the `errno`
  // it was made from.
  const auto fail = [&](const std::string& why) {
    temporaries::remove(at.get(), temp);
    throw FileError(name + ": not mended: " + why);
  };
  try {
    write_all(out.get(), *text, name);
  } catch (const FileError& e) {
    fail(e.what());
  }
  // The note keeps its mode, and as root, its owner.
  if (::fchmod(out.get(), before.st_mode & 07777) != 0 ||
      (::geteuid() == 0 && ::fchown(out.get(), before.st_uid, before.st_gid) != 0) ||
      ::fsync(out.get()) != 0) {
    fail(std::strerror(errno));
  }
  struct stat now{};
  if (::lstat(path.c_str(), &now) != 0 || stamp_from(now) != read) {
    fail("it changed since it was checked");
  }
  if (temporaries::rename(at.get(), temp, std::string(name_of(path))) != 0) {
    fail(std::strerror(errno));
  }
  ::fsync(at.get());
  return unused.size();
}

}  // namespace tamsel::cli
