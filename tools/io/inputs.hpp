// The inputs named on the command line: files, standard input, and folders of outlines.
#pragma once

#include <string>
#include <vector>

namespace tamsel::cli {

// An input of a run. A tree's list of its notes is held whole for the run, so what may be
// told from the path is made when it is asked for.
struct Input {
  std::string path;    // what to open; "-" for standard input
  std::string output;  // its output below an output folder: "sub/notes.html"
  std::string error;   // why it could not be listed, if it could not

  // What messages call it: the path, or "<stdin>".
  std::string name() const;
  // A page's title by default: the file's name without ".org", in UTF-8.
  std::string title() const;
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
