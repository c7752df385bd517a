#include "runs.hpp"

#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "check.hpp"
#include "files.hpp"
#include "lib.hpp"
#include "ordered.hpp"
#include "page.hpp"
#include "progress.hpp"
#include "utf8.hpp"

namespace tamsel::cli {
namespace {

// What came of one input: the diagnostics of --check, its converted output waiting to be
// put in place, or why it failed.
struct Outcome {
  std::string diagnostics;
  std::size_t found = 0;
  std::optional<Replacement> output;
  std::string error;
  std::size_t bytes = 0;
};

// The input's text, ready to check or convert: valid UTF-8, without a byte-order mark.
std::string read_text(const Input& input, std::size_t& bytes) {
  std::string data = read_all(input.path);
  bytes = data.size();
  const std::string_view text = without_bom(data);
  if (const auto bad = invalid_utf8_at(text)) {
    const auto place = place_of(text, *bad);
    throw FileError(input.name + ':' + std::to_string(place.line) + ':' +
                    std::to_string(place.column) + ": not valid UTF-8 (byte " +
                    std::to_string(*bad + data.size() - text.size()) + " of the file)");
  }
  data.erase(0, data.size() - text.size());
  return data;
}

std::string converted(const std::string& text, const Options& options, std::string_view title) {
  std::string html = tamsel::parse_file(text);
  return options.as_page ? page(html, title, options.css_url) : html;
}

// The folders made for outputs so far, so that each is made once rather than once a file.
class Folders {
 public:
  void make(const std::string& folder) {
    {
      const std::lock_guard lock(mutex_);
      if (made_.contains(folder)) return;
    }
    make_folders(folder);
    const std::lock_guard lock(mutex_);
    made_.insert(folder);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> made_;
};

// Checks or converts one input; with an output folder, writes its result there, to be put
// in place by `put_in_place`.
Outcome process(const Input& input, const Options& options, Folders& folders) {
  Outcome outcome;
  try {
    if (!input.error.empty()) throw FileError(input.error);
    const std::string text = read_text(input, outcome.bytes);
    if (options.check_only) {
      outcome.found = check(text, input.name, outcome.diagnostics);
    } else {
      const std::string target = options.output_dir + "/" + input.output;
      folders.make(target.substr(0, target.rfind('/')));
      outcome.output.emplace(target, converted(text, options, input.title));
    }
  } catch (const FileError& e) {
    outcome.error = e.what();
  } catch (const std::bad_alloc&) {
    outcome.error = input.name + ": out of memory";
  }
  return outcome;
}

// Outputs a thread writes before it puts them in place together: enough to make the flushes
// few, and few enough that an interrupted run leaves few temporary files behind.
constexpr std::size_t outputs_at_once = 64;

// Puts the outputs of `outcomes` in place. They are flushed to the disk together, with one
// call for the lot, and then renamed in order: each is as safe from a crash as one written
// with -o, without a flush of its own, which for many small files would cost more than
// converting them.
void put_in_place(std::vector<std::pair<std::size_t, Outcome>>& outcomes) {
  std::vector<Replacement> written;
  for (auto& [i, outcome] : outcomes) {
    if (outcome.output) written.push_back(std::move(*outcome.output));
  }
  std::string flush_error;
  try {
    flush_all(written);
  } catch (const FileError& e) {
    flush_error = e.what();
  }
  auto next = written.begin();
  for (auto& [i, outcome] : outcomes) {
    if (!outcome.output) continue;
    outcome.output.reset();
    try {
      if (!flush_error.empty()) throw FileError(flush_error);
      next->commit();
    } catch (const FileError& e) {
      outcome.error = e.what();
    }
    ++next;
  }
}

}  // namespace

void report_error(const std::string& message) {
  std::cerr << "tamsel: error: " << message << '\n' << std::flush;
}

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
  Progress progress(inputs.size());
  Folders folders;
  bool failed = false;
  bool found = false;
  run_ordered(
      inputs.size(), options.jobs, options.check_only ? 1 : outputs_at_once,
      [&](std::size_t i) {
        Outcome outcome = process(inputs[i], options, folders);
        progress.done(outcome.bytes);
        return outcome;
      },
      put_in_place,
      [&](std::size_t, Outcome& outcome) {
        if (outcome.diagnostics.empty() && outcome.error.empty()) return;
        progress.clear();
        std::cerr << outcome.diagnostics;
        if (!outcome.error.empty()) report_error(outcome.error);
        std::cerr << std::flush;
        failed |= !outcome.error.empty();
        found |= outcome.found != 0;
      },
      [&] { progress.tick(); });
  progress.clear();
  return failed ? exit_error : found ? exit_found : 0;
}

int run_one(const Input& input, const Options& options) {
  try {
    std::size_t bytes = 0;
    const std::string text = read_text(input, bytes);
    const std::string result =
        converted(text, options, options.title.empty() ? input.title : options.title);
    if (options.output.empty()) {
      write_stdout(result);
    } else {
      write_file(options.output, result);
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

}  // namespace tamsel::cli
