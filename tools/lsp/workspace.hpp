// The notes of an editor's workspace, as the language server knows them: every *.org file
// below its folder (hidden ones left out, as a site leaves them), each with its title and
// what it says to the others (its IDs, tags, headings and links, as a site reads them), read
// once when the workspace opens, on the threads, and a note again when the editor changes
// it or the disk does. The tags are counted as notes come and go, so that completing one
// costs a look at the tags, not at the notes.
//
// Calling sequence: `open` once; then `update` for each note changed, gone or new, and the
// look-ups between, all on one thread.
//
// Error handling: a note that cannot be read, or is not UTF-8, is known by its path, its
// name for its title and nothing else; nothing throws.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/table_hash.hpp"
#include "site/facts.hpp"

namespace tamsel::cli::lsp {

struct WorkspaceNote {
  std::string title;
  NoteFacts facts;
};

// The title and facts of a note whose text is `text`, its title where it names none `name`.
WorkspaceNote read_note(std::string_view text, std::string_view name);

class Workspace {
 public:
  // Reads every note below `root` (absolute) on `jobs` threads.
  void open(const std::string& root, unsigned jobs);

  const std::string& root() const noexcept { return root_; }
  std::size_t size() const noexcept { return notes_.size(); }

  // Reads the note at `path` (absolute) again: from `text` where given (the editor's), else
  // from the disk; a note no longer there is forgotten. A path that is no note of the
  // workspace (not below it, not *.org, hidden) is left alone.
  void update(const std::string& path, const std::string* text = nullptr);

  const WorkspaceNote* find(std::string_view path) const;
  // The path of the note that holds the ID `id` (of two, the first in byte order).
  std::optional<std::string> note_of_id(std::string_view id) const;
  // Each tag, with how many headings and notes (by #+FILETAGS) hold it.
  const std::map<std::string, std::size_t, std::less<>>& tags() const noexcept { return tags_; }
  // Calls `each(path, note)` for every note, in the order of their paths.
  void each(const std::function<void(const std::string&, const WorkspaceNote&)>& each) const;

  // Whether `path` is a note of the workspace: an *.org file below it, no part hidden.
  bool holds(std::string_view path) const;

 private:
  void add(const std::string& path, WorkspaceNote note);
  void remove(const std::string& path);

  std::string root_;
  std::map<std::string, WorkspaceNote, std::less<>> notes_;  // by path
  // The notes that hold each ID, in byte order; the first is the one a link leads to.
  std::unordered_map<std::string, std::vector<std::string>, TableHash, std::equal_to<>> ids_;
  std::map<std::string, std::size_t, std::less<>> tags_;
};

}  // namespace tamsel::cli::lsp
