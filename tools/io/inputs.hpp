// The inputs named on the command line: files, standard input, and folders of outlines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.hpp"

namespace tamsel::cli {

// An input of a run: a view of its output and its error, which its list holds, and of its
// path, mostly held as its beginning (shared by the inputs of a folder, see
// `shared_strings`) and its output's stem; what may be told from the path is made when it
// is asked for.
class Input {
 public:
  // What to open; "-" for standard input.
  std::string path() const;
  bool from_stdin() const noexcept;
  // Its output below an output folder: "sub/notes.html".
  std::string_view output() const noexcept { return {text_, std::size_t{error_at_} - 1}; }
  // Why it could not be listed, if it could not; empty where it could.
  std::string_view error() const noexcept { return text_ + error_at_; }
  // The name standard input is read as (--stdin-filename), where it is given one.
  std::string_view stdin_as() const noexcept;
  // What messages call it: the path; for standard input, the name it is read as, or
  // "<stdin>".
  std::string name() const;
  // A page's title by default: the file's name without ".org", in UTF-8.
  std::string title() const;

 private:
  friend class InputList;
  static constexpr std::uint32_t whole = static_cast<std::uint32_t>(-1);
  Input(const char* text, std::uint32_t start, std::uint32_t error_at, bool suffix) noexcept
      : text_(text), start_(start), error_at_(error_at), suffix_(suffix) {}

  // Its output and its error, each ended by a NUL; then, where its path is held whole, the
  // path, ended so too; after "-", the name standard input is read as, or nothing, ended so.
  const char* text_;
  // The shared number of the path's beginning, which its output's stem follows, and then
  // ".org" where `suffix_`; or `whole`.
  std::uint32_t start_;
  std::uint32_t error_at_ : 31;
  std::uint32_t suffix_ : 1;
};

// The inputs of a run, in order. A tree's list of its notes is held whole for the run: an
// input is 16 bytes, and its text (mostly its output alone) lies in blocks the list packs one
// after another.
class InputList {
 public:
  InputList() = default;
  InputList(InputList&&) noexcept = default;
  InputList& operator=(InputList&&) noexcept = default;

  void add(std::string_view path, std::string_view output, std::string_view error = {});
  // Standard input, read as the file `name` would be: its settings, its folder's links, and
  // its name in what is said of it.
  void add_stdin_as(std::string_view name);
  // Notes that the inputs after this one include the outlines below `folder`, found by a
  // walk of it: what did not stop the walk is listed with its error.
  void add_folder(std::string_view folder);
  // Room for `more` inputs after those it has, where there is less.
  void reserve_more(std::size_t more);

  std::size_t size() const noexcept { return inputs_.size(); }
  bool empty() const noexcept { return inputs_.empty(); }
  const Input& operator[](std::size_t i) const noexcept { return inputs_[i]; }
  auto begin() const noexcept { return inputs_.begin(); }
  auto end() const noexcept { return inputs_.end(); }
  // The folders walked, as named.
  const std::vector<std::string>& folders() const noexcept { return folders_; }

 private:
  // Packs the texts of an input: its output, error, path where it is held whole (`start`
  // `Input::whole`), and for standard input the name it is read as, `as`.
  void add_text(std::string_view path, std::string_view output, std::string_view error,
                std::uint32_t start, bool suffix, std::string_view as);

  std::vector<Input> inputs_;
  std::vector<std::string> folders_;
  Arena texts_{std::size_t{64} << 10};
};

// The inputs that `arguments` name, in order. A folder stands for every outline (*.org)
// below it, in sorted path order; hidden folders and files are passed over, and so are
// links to folders, which could lead round in circles. What cannot be read is listed with
// its error: an argument that is not there, an outline that cannot be reached (a link that
// leads nowhere), a folder that cannot be opened or read to its end. `notes` gets a line
// for each folder that holds no outline.
InputList expand(const std::vector<std::string>& arguments, std::vector<std::string>& notes);

// Whether `path` names a folder.
bool is_folder(const std::string& path);

}  // namespace tamsel::cli
