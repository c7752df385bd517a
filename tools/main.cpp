// tamsel: converts an outline file to its HTML list fragment, or says why headings are
// skipped. Exit status: 0 success, 1 skipped headings found by --check, 2 error.
#include <CLI/CLI.hpp>

#include <iostream>
#include <sstream>

#include "check.hpp"
#include "escape.hpp"
#include "files.hpp"
#include "lib.hpp"
#include "utf8.hpp"

namespace {

constexpr int exit_error = 2;

std::string page(std::string_view fragment, std::string_view title) {
  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  tamsel::append_html_escaped(out, title);
  out += "</title>\n</head>\n<body>\n";
  out += fragment;
  out += "\n</body>\n</html>\n";
  return out;
}

std::string display_name(const std::string& path) {
  if (path == "-") return "<stdin>";
  return path;
}

std::string base_name(const std::string& path) {
  if (path == "-") return "stdin";
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Convert an Org-style outline to an HTML fragment of nested lists."};
  app.set_version_flag("--version", std::string("tamsel ") + TAMSEL_VERSION);
  std::string input = "-";
  std::string output;
  std::string title;
  bool as_page = false;
  bool check_only = false;
  app.add_option("FILE", input, "outline to read; \"-\" or none for standard input");
  auto* out_opt = app.add_option("-o,--output", output, "write to OUT instead of standard output")
                      ->option_text("OUT");
  auto* page_opt = app.add_flag("--page", as_page, "wrap the fragment in a complete HTML5 page");
  auto* title_opt =
      app.add_option("--title", title, "page title (default: the file's name)")->needs(page_opt);
  app.add_flag("--check", check_only,
               "convert nothing; report every line starting with '*' that makes no item")
      ->excludes(out_opt, page_opt, title_opt);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return exit_error;
  }

  try {
    const std::string text = tamsel::cli::read_all(input);
    if (const auto bad = tamsel::cli::invalid_utf8_at(text)) {
      throw tamsel::cli::FileError(display_name(input) + ": not valid UTF-8 at byte " +
                                   std::to_string(*bad));
    }
    if (check_only) {
      std::ostringstream report;
      const auto found = tamsel::cli::check(text, display_name(input), report);
      std::cerr << report.str() << std::flush;
      return found == 0 ? 0 : 1;
    }
    std::string result = tamsel::parse_file(text);
    if (as_page) result = page(result, title_opt->count() != 0 ? title : base_name(input));
    if (output.empty()) {
      tamsel::cli::write_stdout(result);
    } else {
      tamsel::cli::write_file(output, result);
    }
  } catch (const tamsel::cli::FileError& e) {
    std::cerr << "tamsel: error: " << e.what() << '\n';
    return exit_error;
  } catch (const std::bad_alloc&) {
    std::cerr << "tamsel: error: out of memory\n";
    return exit_error;
  }
  return 0;
}
