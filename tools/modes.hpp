// Running tamsel over its inputs: one converted to standard output or a file, or many
// checked or converted on several threads.
#pragma once

#include <string>
#include <vector>

#include "inputs.hpp"
#include "settings.hpp"

namespace tamsel::cli {

constexpr int exit_found = 1;  // --check found headings that make no item
constexpr int exit_error = 2;  // an input or output failed, or the command line was wrong

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::string output_dir;
  std::string title;
  std::string css_url;
  bool as_page = false;
  bool index = false;         // with -d: DIR/index.html, leading to every page
  bool force = false;         // with -d: convert every input, whatever the record says
  bool delete_stale = false;  // with -d: remove the outputs whose inputs are gone
  bool check_only = false;
  CheckSettings check;  // what --select, --ignore and --strict say, where given
  unsigned jobs = 1;
};

// Writes "tamsel: error: " and `message` to standard error.
void report_error(const std::string& message);

// One input, converted to standard output or to the file `options.output`.
int run_one(const Input& input, const Options& options);

// Several inputs, or one with an output folder: each is checked or converted on its own, on
// `options.jobs` threads; diagnostics and errors come out in the inputs' order.
int run_many(const std::vector<Input>& inputs, const Options& options);

}  // namespace tamsel::cli
