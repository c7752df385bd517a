#include "runs.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "fix.hpp"
#include "io/each_index.hpp"
#include "io/files.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"
#include "options.hpp"
#include "ordered.hpp"
#include "progress.hpp"
#include "site/clashes.hpp"
#include "site/links.hpp"
#include "site/tree_checks.hpp"

namespace tamsel::cli {
namespace {

// An input that failed is reported by its error alone, whatever was found in it before.
Outcome failure(std::string error) {
  Outcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

}  // namespace

void convert_into(const InputList& inputs, std::size_t i, LinkedSite& site, Outcome& outcome) {
  const Input& input = inputs[i];
  // A linked input is stamped by the link too, before it is followed: a link changed after
  // this shows in the next run.
  const std::string path(input.path());
  const Stamp link = link_stamp_of(path);
  InputFile in(path, input.name());
  outcome.bytes = in.size_hint();
  // An output that would not change is left as it is, which for a tree converted again
  // spares writing every file.
  Replacement output = site.output(i);
  std::optional<SiteFragment> fragment = site.fragment(i, output, in.stamp());
  PageOptions page = site.page_options(i);
  if (fragment) page.filter = &*fragment;
  const std::string title = convert(in, output, page);
  output.close();
  outcome.output = std::make_unique<Replacement>(std::move(output));
  outcome.converted = true;
  if (in.stamp() && !input.from_stdin()) {
    outcome.written = std::make_unique<RecordEntry>(
        site.entry(i, *in.stamp(), link, title, fragment ? fragment->take_facts() : NoteFacts{}));
  }
}

namespace {

// The findings of a check as they come, spooled, and with --fix (`keep`), those it mends
// (W401) kept aside as well, to be mended; without, a note of a million is held in a spool.
struct Mendable final : FindingSink {
  explicit Mendable(bool keep_unused) : keep(keep_unused) {}
  void found(std::size_t line, const Finding& finding) override {
    if (keep && finding.code == Code::unused_quiet) unused.emplace_back(line, finding.column);
    spooled.found(line, finding);
  }
  bool keep;
  SpooledFindings spooled;
  std::vector<Unused> unused;
};

// Checks the input `i` of `inputs` by its `rules`, or, given the `site` instead, converts it
// into its folder, to be put in place by `put_in_place`, unless the site's record says it is
// up to date.
Outcome process(const InputList& inputs, std::size_t i, const CheckRules* rules, LinkedSite* site,
                const TreeIds* ids) {
  const Input& input = inputs[i];
  Outcome outcome;
  try {
    if (!input.error().empty()) throw FileError(std::string(input.error()));
    if (site) {
      if (site->leaves_out(i)) {
        outcome.left_out = true;
      } else if (site->up_to_date(i)) {
        outcome.as_recorded = true;
      } else {
        convert_into(inputs, i, *site, outcome);
      }
      return outcome;
    }
    const std::string name = input.name();
    const std::string path(input.path());
    // A check of the note as it is now, into `found`.
    struct Pass {
      CodeCounts counts;
      Codes silenced;
      std::optional<Stamp> stamp;
    };
    const auto check_into = [&](Mendable& found) {
      InputFile in(path, name);
      outcome.bytes = in.size_hint();
      // Where links lead is looked at where a note's folder is known.
      ItemCheck item_check;
      LineCheck line_check;
      if (const std::string as(input.stdin_as()); !input.from_stdin() || !as.empty()) {
        const std::string& named = as.empty() ? path : as;
        const std::string folder = folder_of(absolute_path(named));
        item_check = item_links(folder_of(named), folder, ids);
        line_check = line_links(folder_of(named), folder, ids, i);
      }
      Checker checker(rules->reported, std::move(item_check), std::move(line_check));
      check(in, checker, found);
      return Pass{checker.counts(), checker.silenced(), in.stamp()};
    };
    const bool mending = rules->fix && !input.from_stdin();
    auto found = std::make_unique<Mendable>(mending);
    Pass pass = check_into(*found);
    if (mending && !pass.silenced.has(Code::unused_quiet) && !found->unused.empty() && pass.stamp) {
      try {
        const std::size_t taken = mend_note(path, name, *pass.stamp, found->unused);
        write_to_stderr(
            "tamsel: " + name + ": mended: took out " + std::to_string(taken) +
            (taken == 1 ? " suppression that silenced" : " suppressions that silenced") +
            " nothing\n");
        // What is found is said of the note as it is now, its lines numbered anew.
        found = std::make_unique<Mendable>(false);
        pass = check_into(*found);
      } catch (const FileError& e) {
        // Not mended: what was found is reported as it was, and why it was not, as an error.
        outcome.error = e.what();
      }
    }
    outcome.checked = std::make_unique<Outcome::Checked>();
    outcome.checked->counts = pass.counts;
    write_findings(rules->format, input, found->spooled, pass.silenced, outcome.checked->found);
  } catch (const FileError& e) {
    outcome = failure(e.what());
  } catch (const std::bad_alloc&) {
    outcome = failure(input.name() + ": out of memory");
  }
  return outcome;
}

// Outputs a thread writes before it puts them in place together: enough that a flush of the
// whole filesystem, where that is the flush, is made once for many, and few enough that a
// crash leaves few temporary files (an interrupted run removes them) and that the outcomes
// waiting their turn (twice this a thread) are a small part of a site's memory.
constexpr std::size_t outputs_at_once = 256;
// Inputs a thread checks before it hands their findings on: a file is checked in a few
// microseconds, and threads that took and handed on one file at a time would spend more of
// the run waiting on each other's turns at the results than checking.
constexpr std::size_t checked_at_once = 64;

}  // namespace

// Their write-back started as each was written, so the flushes mostly find it done.
void put_in_place(std::vector<std::pair<std::size_t, Outcome>>& outcomes) {
  std::vector<Replacement*> files;
  std::vector<Outcome*> owners;
  for (auto& [i, outcome] : outcomes) {
    if (outcome.output && !outcome.output->unchanged()) {
      files.push_back(&*outcome.output);
      owners.push_back(&outcome);
    }
  }
  const auto errors = commit_together(files);
  for (std::size_t k = 0; k < owners.size(); ++k) {
    owners[k]->error = errors[k];
    owners[k]->rewritten = errors[k].empty();
  }
  for (auto& [i, outcome] : outcomes) {
    if (!outcome.output || !outcome.error.empty()) continue;
    try {
      // Stamped as it stands now, for the record.
      const auto stamp = outcome.output->stamp();
      if (outcome.written && stamp) outcome.written->output_stamp = *stamp;
      if (!stamp) outcome.written.reset();
    } catch (const FileError& e) {
      outcome.error = e.what();
    }
  }
  for (auto& [i, outcome] : outcomes) outcome.output.reset();
}

namespace {

// Makes the output folder, and finds it writable, before any input is read: a folder that
// cannot be written is reported once, not once an input.
bool output_folder_ready(const std::string& folder) {
  try {
    make_folders(folder);
  } catch (const FileError& e) {
    report_error(e.what());
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    report_error(quoted_name(folder) + ": cannot write into folder: " + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

std::string internal_error(const std::string& name, std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return name + ": internal error, please report it: " + e.what();
  } catch (...) {
    return name + ": internal error, please report it";
  }
}

int run_inputs(const InputList& inputs, const std::vector<CheckRules>* rules, Report* report,
               LinkedSite* site, unsigned jobs, const TreeIds* ids) {
  Progress progress(inputs.size());
  bool failed = false;
  bool found = false;
  run_ordered<Outcome>(
      inputs.size(), jobs, site ? outputs_at_once : checked_at_once,
      {.work =
           [&](std::size_t i) {
             Outcome outcome = process(inputs, i, rules ? &(*rules)[i] : nullptr, site, ids);
             progress.done(outcome.bytes);
             return outcome;
           },
       .settle = put_in_place,
       .report =
           [&](std::size_t i, Outcome& outcome) {
             if (site && (outcome.written || outcome.as_recorded || outcome.left_out) &&
                 outcome.error.empty()) {
               site->done(i, std::move(outcome.written), outcome.converted, outcome.rewritten);
             }
             const CodeCounts counts = outcome.checked ? outcome.checked->counts : CodeCounts{};
             // A note checked but not mended (--fix) has both its findings and an error.
             if (report && outcome.checked) {
               if (!outcome.checked->found.empty()) progress.clear();
               report->input(outcome.checked->found, counts);
             }
             const std::size_t skipped = count_of_kind(counts, false);
             const std::size_t warnings = count_of_kind(counts, true);
             if (outcome.error.empty() && skipped == 0 && warnings == 0) return;
             progress.clear();
             if (!outcome.error.empty()) report_error(outcome.error);
             if (!outcome.error.empty() && report) report->failed(inputs[i], outcome.error);
             failed |= !outcome.error.empty();
             found |= skipped != 0 || (rules && (*rules)[i].strict && warnings != 0);
           },
       .idle = [&] { progress.tick(); },
       .failed =
           [&](std::size_t i, std::exception_ptr error) {
             return failure(internal_error(inputs[i].name(), std::move(error)));
           }});
  progress.clear();
  if (report) report->finish(inputs.size(), !failed);
  return failed ? exit_error : found ? exit_found : 0;
}

int build_site(const InputList& inputs, const SiteSettings& site, const PageSettings& page,
               unsigned jobs, std::optional<BuiltSite>& built) {
  // Every clash is reported before the run ends: those of the inputs' files too where two
  // inputs would write one output.
  if (outputs_collide(inputs, site)) {
    outputs_are_inputs(inputs, site, jobs, nullptr);
    return exit_error;
  }
  if (!output_folder_ready(site.output_dir)) return exit_error;
  std::optional<SiteSurvey> survey;
  try {
    survey.emplace(site, page, inputs, jobs);
  } catch (const FileError& e) {
    report_error(e.what());
    return exit_error;
  }
  if (!survey->look()) return exit_error;
  for_each_index(inputs.size(), jobs, [&](std::size_t i) { survey->read(i); });
  std::optional<LinkedSite> linked = std::move(*survey).link();
  if (!linked) return exit_error;
  const int status = run_inputs(inputs, nullptr, nullptr, &*linked, jobs);
#ifdef __GLIBC__
  // What the threads' pools of the allocator hold free after converting is given back
  // before the site's own pages are made, which hold the most at once: 8 MB of a first run
  // of 100,000 notes on 15 threads.
  malloc_trim(0);
#endif
  built.emplace(std::move(*linked).finish());
  return built->ok() ? status : exit_error;
}

}  // namespace tamsel::cli
