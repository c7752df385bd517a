// tamsel: converts outline files to HTML list fragments or pages, or says why headings are
// skipped. Exit status: 0 success, 1 skipped headings found by --check, 2 error.
#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <thread>

#include "check.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "lib.hpp"
#include "ordered.hpp"
#include "page.hpp"
#include "progress.hpp"
#include "utf8.hpp"

namespace {

using tamsel::cli::FileError;
using tamsel::cli::Input;

constexpr int exit_found = 1;
constexpr int exit_error = 2;

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::string output_dir;
  std::string title;
  bool as_page = false;
  bool check_only = false;
  unsigned jobs = 0;
};

// What came of one input: the diagnostics of --check, its converted output waiting to be
// put in place, or why it failed.
struct Outcome {
  std::string diagnostics;
  std::size_t found = 0;
  std::optional<tamsel::cli::Replacement> output;
  std::string error;
  std::size_t bytes = 0;
};

// The input's text, ready to check or convert: valid UTF-8, without a byte-order mark.
std::string read_text(const Input& input, std::size_t& bytes) {
  std::string data = tamsel::cli::read_all(input.path);
  bytes = data.size();
  const std::string_view text = tamsel::cli::without_bom(data);
  if (const auto bad = tamsel::cli::invalid_utf8_at(text)) {
    const auto place = tamsel::cli::place_of(text, *bad);
    throw FileError(input.name + ':' + std::to_string(place.line) + ':' +
                    std::to_string(place.column) + ": not valid UTF-8 (byte " +
                    std::to_string(*bad + data.size() - text.size()) + " of the file)");
  }
  data.erase(0, data.size() - text.size());
  return data;
}

std::string converted(const std::string& text, const Options& options, std::string_view title) {
  std::string html = tamsel::parse_file(text);
  return options.as_page ? tamsel::cli::page(html, title) : html;
}

// Checks or converts one input; with an output folder, writes its result there.
Outcome process(const Input& input, const Options& options) {
  Outcome outcome;
  try {
    if (!input.error.empty()) throw FileError(input.error);
    const std::string text = read_text(input, outcome.bytes);
    if (options.check_only) {
      outcome.found = tamsel::cli::check(text, input.name, outcome.diagnostics);
    } else {
      const std::string target = options.output_dir + "/" + input.output;
      tamsel::cli::make_folders(target.substr(0, target.rfind('/')));
      outcome.output.emplace(target, converted(text, options, input.title));
    }
  } catch (const FileError& e) {
    outcome.error = e.what();
  } catch (const std::bad_alloc&) {
    outcome.error = input.name + ": out of memory";
  }
  return outcome;
}

unsigned cores_available() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void report_error(const std::string& message) {
  std::cerr << "tamsel: error: " << message << '\n' << std::flush;
}

// Outputs written but not yet in place. They are flushed to the disk together, with one
// call for the lot, and then renamed into place in order: each is as safe from a crash as
// one written with -o, without a flush of its own, which for many small files would cost
// more than converting them.
class Committer {
 public:
  // Reports the errors of putting outputs in place with `error`.
  template <typename Report>
  explicit Committer(Report error) : report_(std::move(error)) {}

  void add(tamsel::cli::Replacement replacement) {
    pending_.push_back(std::move(replacement));
    if (pending_.size() == batch) commit();
  }

  // Puts every output added so far in place; true if all of them are.
  bool commit() {
    bool done = true;
    try {
      tamsel::cli::flush_all(pending_);
      for (auto& replacement : pending_) {
        try {
          replacement.commit();
        } catch (const FileError& e) {
          report_(e.what());
          done = false;
        }
      }
    } catch (const FileError& e) {
      report_(e.what());
      done = false;
    }
    pending_.clear();
    return done;
  }

 private:
  // Enough to make the flushes few, and few enough that an interrupted run leaves few
  // temporary files.
  static constexpr std::size_t batch = 256;

  std::function<void(const std::string&)> report_;
  std::vector<tamsel::cli::Replacement> pending_;
};

// Several inputs, or one with an output folder: each is checked or converted on its own;
// diagnostics and errors come out in the inputs' order, whatever the threads do.
int run_many(const std::vector<Input>& inputs, const Options& options) {
  if (!options.check_only) {
    // Two inputs written to one output would lose one of them: refuse before writing.
    std::map<std::string, const Input*> writers;
    for (const Input& input : inputs) {
      if (!input.error.empty()) continue;
      const auto [at, added] = writers.emplace(input.output, &input);
      if (!added) {
        report_error(options.output_dir + "/" + input.output + ": would be written from both " +
                     at->second->name + " and " + input.name);
        return exit_error;
      }
    }
  }
  tamsel::cli::Progress progress(inputs.size());
  Committer outputs([&](const std::string& message) {
    progress.clear();
    report_error(message);
  });
  bool failed = false;
  bool found = false;
  tamsel::cli::run_ordered(
      inputs.size(), options.jobs,
      [&](std::size_t i) { return process(inputs[i], options); },
      [&](std::size_t, Outcome& outcome) {
        progress.done(outcome.bytes);
        if (outcome.output) outputs.add(std::move(*outcome.output));
        if (outcome.diagnostics.empty() && outcome.error.empty()) return;
        // What comes before this input is reported before it.
        failed |= !outputs.commit();
        progress.clear();
        std::cerr << outcome.diagnostics;
        if (!outcome.error.empty()) report_error(outcome.error);
        std::cerr << std::flush;
        failed |= !outcome.error.empty();
        found |= outcome.found != 0;
      },
      [&] { progress.tick(); });
  failed |= !outputs.commit();
  progress.clear();
  return failed ? exit_error : found ? exit_found : 0;
}

// One input, converted to standard output or to one file.
int run_one(const Input& input, const Options& options) {
  try {
    std::size_t bytes = 0;
    const std::string text = read_text(input, bytes);
    const std::string result = converted(text, options, options.title.empty() ? input.title : options.title);
    if (options.output.empty()) {
      tamsel::cli::write_stdout(result);
    } else {
      tamsel::cli::write_file(options.output, result);
    }
  } catch (const FileError& e) {
    report_error(e.what());
    return exit_error;
  } catch (const std::bad_alloc&) {
    report_error("out of memory");
    return exit_error;
  }
  return 0;
}

// Help that leaves out CLI11's notes on which options need or exclude which: the
// descriptions say it in words.
struct Help : CLI::Formatter {
  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_positional() || option->get_type_size() == 0) return {};
    return " " + option->get_option_text();
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Converts Org-style outlines to HTML lists of their headings, or checks them.", "tamsel"};
  app.formatter(std::make_shared<Help>());
  app.get_formatter()->column_width(24);
  app.set_version_flag("--version", std::string("tamsel ") + TAMSEL_VERSION);
  Options options;
  app.add_option("FILE", options.inputs, "outline files, folders of them, or - for standard input");
  auto* output = app.add_option("-o,--output", options.output, "write the result to OUT (one input)")
                     ->option_text("OUT");
  auto* output_dir = app.add_option("-d,--output-dir", options.output_dir, "write each result to DIR (see below)")
                         ->option_text("DIR")
                         ->excludes(output);
  auto* page = app.add_flag("--page", options.as_page, "write complete HTML5 pages, not fragments");
  auto* title = app.add_option("--title", options.title, "the page's title (default: the file's name)")
                    ->option_text("TEXT")
                    ->needs(page);
  app.add_flag("--check", options.check_only, "convert nothing; say why headings make no item")
      ->excludes(output, output_dir, page, title);
  app.add_option("-j,--jobs", options.jobs, "files at once (default: the cores available)")
      ->option_text("N")
      ->check(CLI::PositiveNumber);
  app.footer(
      "With no FILE, standard input is read. A folder stands for every *.org file below it,\n"
      "hidden ones left out. Several inputs, or a folder, are converted with -d: each into\n"
      "DIR/<its path below the folder, or its name>.html, notes.org becoming notes.html.\n"
      "\n"
      "Results go to standard output unless -o or -d is given; diagnostics and errors go to\n"
      "standard error.\n"
      "\n"
      "Exit status: 0 all done; 1 --check found headings that make no item; 2 an input could\n"
      "not be read or an output not written (the other inputs are still done), or the\n"
      "command line was wrong.\n"
      "\n"
      "Example:\n"
      "  tamsel --check notes && tamsel notes -d site --page");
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
  if (options.jobs == 0) options.jobs = cores_available();

  if (options.inputs.empty()) {
    options.inputs.push_back("-");
    if (::isatty(STDIN_FILENO) == 1) {
      std::cerr << "tamsel: reading an outline from the terminal; end it with Ctrl-D, or name a "
                   "FILE (tamsel --help)\n";
    }
  }
  const bool several = options.inputs.size() > 1 || tamsel::cli::is_folder(options.inputs.front());
  if (several && !options.check_only && options.output_dir.empty()) {
    report_error("several inputs, or a folder, are converted with -d/--output-dir DIR");
    return exit_error;
  }
  if (several && !options.title.empty()) {
    report_error("--title names the page of one input; with several, each page takes its file's name");
    return exit_error;
  }
  const auto inputs = tamsel::cli::expand(options.inputs);
  if (options.check_only || !options.output_dir.empty()) return run_many(inputs, options);
  return run_one(inputs.front(), options);
}
