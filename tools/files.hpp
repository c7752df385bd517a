// Reading the outline and writing the result, with errors a person can act on.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tamsel::cli {

// A failure to report on one line, naming the file: "NAME: reason".
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole of `path`, or of standard input when `path` is "-".
std::string read_all(const std::string& path);

// Writes `bytes` to standard output.
void write_stdout(std::string_view bytes);

// Replaces `path` with `bytes` through a temporary file in the same folder, so a failed
// run leaves an existing file as it was. A device or pipe is written directly.
void write_file(const std::string& path, std::string_view bytes);

}  // namespace tamsel::cli
