// --check --fix: what tamsel mends in a note by itself, the suppressions' names that silence
// nothing (W401), taken out of their comments, and a comment that names nothing else taken
// out whole; and the note written anew in place of the one read, only where it is still that
// one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check.hpp"
#include "io/files.hpp"

namespace tamsel::cli {

// Where a finding W401 points: the line, and the column its name begins at (from 1, in
// characters).
using Unused = std::pair<std::size_t, std::size_t>;

// `text` without the names at `unused`, in any order; nothing where it has none of them.
std::optional<std::string> without_unused(std::string_view text, std::vector<Unused> unused);

// Mends the note at `path`, checked when its stamp was `read`, of the names at `unused`:
// its text read again and, without their names, written to a file of its mode (and owner, as
// root) beside it, flushed, and renamed over it. Returns how many names it took out. Throws
// FileError naming `name` and why where it is not mended: a link, a file of other names (hard
// links), or one changed since it was checked.
std::size_t mend_note(const std::string& path, const std::string& name, const Stamp& read,
                      const std::vector<Unused>& unused);

}  // namespace tamsel::cli
