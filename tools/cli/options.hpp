// The command line as tamsel reads it, and its exit statuses. Each mode is handed only the
// settings it uses (modes.hpp); these are where main() reads them into.
#pragma once

#include <string>
#include <vector>

#include "convert/convert.hpp"
#include "settings.hpp"
#include "site/site_settings.hpp"

namespace tamsel::cli {

constexpr int exit_found = 1;  // --check found headings that make no item
constexpr int exit_error = 2;  // an input or output failed, or the command line was wrong

struct Options {
  std::vector<std::string> inputs;
  std::string output;  // -o: the file one input is written to
  bool check_only = false;
  CheckSettings check;  // what --select, --ignore, --strict and --output-format say, where given
  bool statistics = false;
  bool fix = false;             // --fix
  bool trust_settings = false;  // read .tamsel.toml files whoever owns them
  PageSettings page;
  SiteSettings site;           // -d DIR and what goes with it
  bool watch = false;          // -d again whenever an input changes
  bool lsp = false;            // a language server on standard input and output
  std::string stdin_filename;  // with --check, the name standard input is checked as
  unsigned jobs = 1;
};

}  // namespace tamsel::cli
