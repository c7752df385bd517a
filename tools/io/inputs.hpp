// The inputs named on the command line: files, standard input, and folders of outlines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli {

// An input of a run. A tree's list of its notes is held whole for the run, so its path, its
// output and its error are held in one string, and what may be told from the path is made
// when it is asked for.
class Input {
 public:
  Input(std::string_view path, std::string_view output, std::string_view error = {});

  // What to open; "-" for standard input. Ended by a NUL, as a system call takes it.
  std::string_view path() const noexcept { return {text_.get(), output_at_ - 1}; }
  // Its output below an output folder: "sub/notes.html".
  std::string_view output() const noexcept {
    return {text_.get() + output_at_, error_at_ - 1 - output_at_};
  }
  // Why it could not be listed, if it could not; empty where it could.
  std::string_view error() const noexcept { return text_.get() + error_at_; }
  // What messages call it: the path, or "<stdin>".
  std::string name() const;
  // A page's title by default: the file's name without ".org", in UTF-8.
  std::string title() const;

 private:
  // The path, the output and the error, each ended by a NUL: an input is 16 bytes and its
  // text, as a tree's list holds one for each of its notes.
  std::unique_ptr<char[]> text_;
  std::uint32_t output_at_;
  std::uint32_t error_at_;
};

// The inputs that `arguments` name, in order. A folder stands for every outline (*.org)
// below it, in sorted path order; hidden folders and files are passed over, and so are
// links to folders, which could lead round in circles. An outline that cannot be reached (a
// link that leads nowhere) is listed with its error. `notes` gets a line for each folder
// that holds no outline.
std::vector<Input> expand(const std::vector<std::string>& arguments,
                          std::vector<std::string>& notes);

// Whether `path` names a folder.
bool is_folder(const std::string& path);

}  // namespace tamsel::cli
