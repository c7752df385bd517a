#include "modes.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/limits.hpp"
#include "convert/convert.hpp"
#include "io/each_index.hpp"
#include "io/files.hpp"
#include "base/table_hash.hpp"
#include "io/names.hpp"
#include "io/outputs.hpp"
#include "io/paths.hpp"
#include "io/watch.hpp"
#include "options.hpp"
#include "ordered.hpp"
#include "progress.hpp"
#include "report/formats.hpp"
#include "site/links.hpp"
#include "site/site.hpp"

namespace tamsel::cli {
namespace {

// What came of one input: what --check found, its converted output waiting to be put in
// place, or why it failed.
struct Outcome {
  // What --check found, as the report writes it. Held apart, as the rest: an outcome of a
  // site has none, and outcomes wait in their thousands to be reported.
  struct Checked {
    Spool found;
    CodeCounts counts{};
  };
  std::unique_ptr<Checked> checked;
  // Most outcomes of a run with little changed have none.
  std::unique_ptr<Replacement> output;
  std::unique_ptr<RecordEntry> written;  // what the record says of the output, once in place
  bool as_recorded = false;              // or what it said already: the output is up to date
  bool converted = false;                // not left as the record found it
  bool rewritten = false;                // its output written anew
  std::string error;
  std::size_t bytes = 0;
};

// An input that failed is reported by its error alone, whatever was found in it before.
Outcome failure(std::string error) {
  Outcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

std::string target_of(const Input& input, const SiteSettings& site) {
  return site.output_dir + "/" + std::string(input.output());
}

// Converts input `i` of `inputs` into its page of the `site`, or its fragment, in its folder,
// to be put in place by `put_in_place`. Throws FileError.
void convert_into(const InputList& inputs, std::size_t i, Site& site, Outcome& outcome) {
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
  std::optional<SiteFragment> fragment = site.fragment(i, output);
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

// Checks the input `i` of `inputs` by its `rules`, or, given the `site` instead, converts it
// into its folder, to be put in place by `put_in_place`, unless the site's record says it is
// up to date.
Outcome process(const InputList& inputs, std::size_t i, const CheckRules* rules, Site* site) {
  const Input& input = inputs[i];
  Outcome outcome;
  try {
    if (!input.error().empty()) throw FileError(std::string(input.error()));
    if (site) {
      if (site->up_to_date(i)) {
        outcome.as_recorded = true;
      } else {
        convert_into(inputs, i, *site, outcome);
      }
      return outcome;
    }
    const std::string name = input.name();
    const std::string path(input.path());
    InputFile in(path, name);
    outcome.bytes = in.size_hint();
    // A link to a note that is not there is looked for where a note's folder is known.
    ItemCheck links;
    if (!input.from_stdin()) links = missing_notes(folder_of(path), folder_of(absolute_path(path)));
    Checker checker(rules->reported, std::move(links));
    SpooledFindings found;
    check(in, checker, found);
    outcome.checked = std::make_unique<Outcome::Checked>();
    write_findings(rules->format, input, found, checker.silenced(), outcome.checked->found);
    outcome.checked->counts = checker.counts();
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

// Puts the outputs of `outcomes` in place together (`commit_together`). Their write-back
// started as each was written, so the flushes mostly find it done.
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

// The file an input reads, or nothing when it cannot be found.
std::optional<Identity> identity_of_input(const Input& input) {
  Identity identity;
  if (input.from_stdin()) {
    struct stat info{};
    if (::fstat(STDIN_FILENO, &info) != 0) return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
  }
  if (!identity_of(input.path(), identity)) return std::nullopt;
  return identity;
}

// The file at `path` (links followed) by what a look at it found, or nothing if there is none.
std::optional<Identity> identity_by(const Looked& looked, const std::string& path) {
  if (!looked.found) return std::nullopt;
  Identity identity{static_cast<dev_t>(looked.stamp.device),
                    static_cast<ino_t>(looked.stamp.inode)};
  if (S_ISLNK(looked.mode) && !identity_of(path, identity)) return std::nullopt;
  return identity;
}

// The longest name a file may have in `folder`, or in the nearest folder above it that is
// there, where it is not yet.
std::size_t longest_name_in(const std::string& folder) {
  for (std::string at = folder;; at = folder_of(at)) {
    errno = 0;
    const long most = ::pathconf(at.c_str(), _PC_NAME_MAX);
    if (most > 0) return static_cast<std::size_t>(most);
    if (errno != ENOENT && errno != ENOTDIR) return NAME_MAX;
    if (at == "." || at == "/") return NAME_MAX;
  }
}

// Reports, before anything is written, every output that two inputs would write (one would
// be lost), every output whose path another output needs as a folder ("x.html" from x.org
// beside "x.html/y.html" from x.html/y.org), and every output with a name longer than DIR's
// filesystem allows (a note named with 255 bytes, whose page has 256), which could not be
// written; returns whether there was any. The inputs are taken in the order of their outputs, four
// bytes an input, as a tree may hold a million.
bool outputs_collide(const InputList& inputs, const SiteSettings& site) {
  std::vector<std::uint32_t> by_output;
  by_output.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].error().empty()) by_output.push_back(static_cast<std::uint32_t>(i));
  }
  const auto output = [&](std::uint32_t i) { return inputs[i].output(); };
  std::stable_sort(by_output.begin(), by_output.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return output(a) < output(b); });
  // Each input after the first that writes its output, by the first, in the inputs' order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> again;
  std::vector<std::uint32_t> writers;  // the first of each output's
  for (std::size_t k = 0; k < by_output.size(); ++k) {
    if (k != 0 && output(by_output[k]) == output(writers.back())) {
      again.emplace_back(by_output[k], writers.back());
    } else {
      writers.push_back(by_output[k]);
    }
  }
  by_output = {};
  std::sort(again.begin(), again.end());
  for (const auto& [i, first] : again) {
    report_error(quoted_name(target_of(inputs[i], site)) + ": would be written from both " +
                 inputs[first].name() + " and " + inputs[i].name());
  }
  bool clash = !again.empty();
  const std::size_t longest = longest_name_in(site.output_dir);
  for (const std::uint32_t i : writers) {
    const std::string_view path = output(i);
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      const std::size_t part = end - start;
      start = end + 1;
      if (part <= longest) continue;
      report_error(quoted_name(target_of(inputs[i], site)) + ": would be written from " +
                   inputs[i].name() + ", but a name in " + quoted_name(site.output_dir) +
                   " may have at most " + std::to_string(longest) + " bytes");
      clash = true;
      break;
    }
    for (auto slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      const auto folder = path.substr(0, slash);
      const auto at =
          std::lower_bound(writers.begin(), writers.end(), folder,
                           [&](std::uint32_t j, std::string_view key) { return output(j) < key; });
      if (at != writers.end() && output(*at) == folder) {
        report_error(quoted_name(target_of(inputs[*at], site)) + ": would be written from " +
                     inputs[*at].name() + " and is the folder of " +
                     quoted_name(target_of(inputs[i], site)) + " from " + inputs[i].name());
        clash = true;
      }
    }
  }
  return clash;
}

// Reports, before anything is written, every output that is one of the inputs, reached by
// any name (it would be lost); returns whether there was any. The files are looked at on
// `jobs` threads, the outputs first and then, where any is there, the inputs; each look is
// told to the site `into`, where there is one, for its survey, and not kept.
bool outputs_are_inputs(const InputList& inputs, const SiteSettings& site, unsigned jobs,
                        Site* into) {
  // The files at the outputs, by their identities, each with the input it is the output of.
  constexpr auto none = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::pair<Identity, std::uint32_t>> existing(inputs.size(), {{}, none});
  for_each_index(inputs.size(), jobs, [&](std::size_t i) {
    if (!inputs[i].error().empty()) return;
    const std::string target = target_of(inputs[i], site);
    const Looked looked = looked_at(target);
    if (into != nullptr) into->found_output(i, looked);
    if (const auto identity = identity_by(looked, target)) {
      existing[i] = {*identity, static_cast<std::uint32_t>(i)};
    }
  });
  std::erase_if(existing, [](const auto& each) { return each.second == none; });
  // Where no output is there yet, nothing is to be learnt from the inputs.
  if (existing.empty()) return false;
  std::sort(existing.begin(), existing.end());
  // Each input that is an output, with that output's input; few or none.
  std::mutex found;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> same;
  for_each_index(inputs.size(), jobs, [&](std::size_t i) {
    const Input& input = inputs[i];
    if (!input.error().empty()) return;
    std::optional<Identity> identity;
    if (input.from_stdin()) {
      identity = identity_of_input(input);
    } else {
      const std::string path(input.path());
      const Looked looked = looked_at(path);
      if (into != nullptr) into->found_input(i, looked);
      identity = identity_by(looked, path);
    }
    if (!identity) return;
    const auto at =
        std::lower_bound(existing.begin(), existing.end(), std::pair(*identity, std::uint32_t{0}));
    if (at != existing.end() && at->first == *identity) {
      const std::lock_guard lock(found);
      same.emplace_back(static_cast<std::uint32_t>(i), at->second);
    }
  });
  std::sort(same.begin(), same.end());
  for (const auto& [i, output_of] : same) {
    report_error(quoted_name(target_of(inputs[output_of], site)) +
                 ": is the same file as the input " + inputs[i].name());
  }
  return !same.empty();
}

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

std::string internal_error(const std::string& name, std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return name + ": internal error, please report it: " + e.what();
  } catch (...) {
    return name + ": internal error, please report it";
  }
}

// What --check reports of each input, as the command line and the settings of the
// repositories they lie in say, in the format of the settings of the first of the
// `arguments`; nothing, with the error reported, when a setting is broken.
std::optional<std::vector<CheckRules>> rules_of(const InputList& inputs,
                                                const std::vector<std::string>& arguments,
                                                const CheckSettings& check, bool trust_settings,
                                                OutputFormat& format) {
  std::vector<CheckRules> rules(inputs.size());
  SettingsFinder finder(check, trust_settings);
  try {
    format = finder.format_for(arguments);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      rules[i] = finder.rules_for(inputs[i].path());
      rules[i].format = format;
    }
  } catch (const SettingsError& e) {
    report_error(e.what());
    return std::nullopt;
  }
  return rules;
}

// Checks each input by its `rules`, saying what was found in the `report`, or without them
// converts it into the `site`, on `jobs` threads; what each input gives comes out in the
// inputs' order.
int run_inputs(const InputList& inputs, const std::vector<CheckRules>* rules, Report* report,
               Site* site, unsigned jobs) {
  Progress progress(inputs.size());
  bool failed = false;
  bool found = false;
  run_ordered<Outcome>(
      inputs.size(), jobs, site ? outputs_at_once : checked_at_once,
      {.work =
           [&](std::size_t i) {
             Outcome outcome = process(inputs, i, rules ? &(*rules)[i] : nullptr, site);
             progress.done(outcome.bytes);
             return outcome;
           },
       .settle = put_in_place,
       .report =
           [&](std::size_t i, Outcome& outcome) {
             if (site && (outcome.written || outcome.as_recorded) && outcome.error.empty()) {
               site->done(i, std::move(outcome.written), outcome.converted, outcome.rewritten);
             }
             const CodeCounts counts = outcome.checked ? outcome.checked->counts : CodeCounts{};
             if (report && outcome.checked && outcome.error.empty()) {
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
  if (site && !site->finish()) failed = true;
  if (report) report->finish(inputs.size(), !failed);
  return failed ? exit_error : found ? exit_found : 0;
}

}  // namespace

int run_check(const InputList& inputs, const std::vector<std::string>& arguments,
              const CheckSettings& check, bool trust_settings, bool statistics, unsigned jobs) {
  OutputFormat format{};
  const auto rules = rules_of(inputs, arguments, check, trust_settings, format);
  if (!rules) return exit_error;
  Report report(format, statistics);
  return run_inputs(inputs, &*rules, &report, nullptr, jobs);
}

namespace {

// The `inputs` converted into the site of `site`, which `into` holds once it is open and
// linked, and keeps as the build leaves it.
int build_site(const InputList& inputs, const SiteSettings& site, const PageSettings& page,
               unsigned jobs, std::optional<Site>& into) {
  // Every clash is reported before the run ends: those of the inputs' files too where two
  // inputs would write one output.
  if (outputs_collide(inputs, site)) {
    outputs_are_inputs(inputs, site, jobs, nullptr);
    return exit_error;
  }
  if (!output_folder_ready(site.output_dir)) return exit_error;
  try {
    into.emplace(site, page, inputs, jobs);
  } catch (const FileError& e) {
    report_error(e.what());
    return exit_error;
  }
  // The files are looked at once the site's record is read, under its lock, for the survey.
  if (outputs_are_inputs(inputs, site, jobs, &*into)) {
    into.reset();
    return exit_error;
  }
  for_each_index(inputs.size(), jobs, [&](std::size_t i) { into->survey(i); });
  if (!into->link()) {
    into.reset();  // linked nothing: no page may be written as it would lead
    return exit_error;
  }
  return run_inputs(inputs, nullptr, nullptr, &*into, jobs);
}

// "a.html, tags/t.html and 3 more": what a rebuild wrote, as one line says it.
std::string listed(const std::vector<std::string>& pages) {
  constexpr std::size_t named = 5;
  std::string out;
  for (std::size_t i = 0; i < pages.size() && i < named; ++i) {
    if (i != 0) out += i + 1 == pages.size() ? " and " : ", ";
    out += quoted_name(pages[i]);
  }
  if (pages.size() > named) out += " and " + std::to_string(pages.size() - named) + " more";
  return out;
}

// A build of --watch, kept until the next: its inputs, and its site as it left it.
struct Build {
  InputList inputs;
  std::optional<Site> site;
};

// The pages of the notes `saved` since the `last` build, written at once as that build's
// site links them, before the build that brings the rest of the site up to date, which
// writes them again only where it links them otherwise (to a tag that is new, say): a note
// being worked on is seen in its page without waiting for the whole tree. Only notes that
// the last build had and that are regular files still: any other change waits for the
// build, and so does every error, which the build reports. Returns the pages written.
std::vector<std::string> write_saved_first(Build& last, const std::vector<std::string>& saved) {
  last.site->lock();
  // The inputs saved, found in one pass over the inputs: a save may touch a whole tree.
  std::unordered_set<std::string_view, TableHash> paths(saved.begin(), saved.end());
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < last.inputs.size() && found.size() < paths.size(); ++i) {
    const Input& input = last.inputs[i];
    if (!input.error().empty() || !paths.contains(input.path())) continue;
    struct stat info{};
    if (::lstat(input.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.push_back(i);
  }
  std::vector<std::pair<std::size_t, Outcome>> outcomes;
  for (const std::size_t i : found) {
    Outcome outcome;
    try {
      convert_into(last.inputs, i, *last.site, outcome);
    } catch (const FileError&) {
      continue;
    } catch (const std::bad_alloc&) {
      continue;
    }
    outcomes.emplace_back(i, std::move(outcome));
  }
  put_in_place(outcomes);
  std::vector<std::string> written;
  for (const auto& [i, outcome] : outcomes) {
    if (outcome.rewritten) written.emplace_back(last.inputs[i].output());
  }
  return written;
}

}  // namespace

int run_tree(const InputList& inputs, const SiteSettings& site, const PageSettings& page,
             unsigned jobs) {
  // The run ends with the site: its memory goes back with the process's, not a node at a
  // time, which on a large tree would take a tenth of a run with nothing changed.
  static auto* const into = new std::optional<Site>;
  return build_site(inputs, site, page, jobs, *into);
}

int run_watch(const std::vector<std::string>& arguments, const SiteSettings& site,
              const PageSettings& page, unsigned jobs) {
  // Watched before the first build, so that no change made during it goes unseen.
  std::optional<Watch> watch;
  try {
    watch.emplace(arguments);
  } catch (const FileError& e) {
    report_error(e.what());
    return exit_error;
  }
  SiteSettings settings = site;
  // A site holds the inputs it was opened with: each build stays where it was made.
  auto last = std::make_unique<Build>();
  const auto build = [&] {
    last->site.reset();  // its memory given back before the next build reads the record
    auto next = std::make_unique<Build>();
    std::vector<std::string> notes;
    next->inputs = expand(arguments, notes);
    for (const std::string& note : notes) write_to_stderr("tamsel: note: " + note + '\n');
    build_site(next->inputs, settings, page, jobs, next->site);
    if (next->site) next->site->unlock();  // till the next save: other runs may write
    last = std::move(next);
    return last->site ? last->site->changed() : std::vector<std::string>{};
  };
  // The folder written into is the one named, by its path: one moved away (`mv site
  // published`), removed or put in its place ends the watch rather than being written
  // into through what the builds held open.
  std::optional<Identity> folder;
  const auto folder_moved = [&] {
    Identity now;
    const bool there = identity_of(settings.output_dir, now);
    if (!folder) {
      if (there) watch->watch_moves_of(settings.output_dir);
      if (there) folder = now;
      return false;
    }
    return !there || now != *folder;
  };
  const auto say_unwatched = [&] {
    const std::vector<std::string> folders = watch->unwatched();
    if (folders.empty()) return;
    write_to_stderr(
        "tamsel: note: not watched, past the inotify limit of watched folders "
        "(sysctl fs.inotify.max_user_watches): " +
        listed(folders) + "; a change there is seen by the build after another\n");
  };
  say_unwatched();
  build();
  folder_moved();
  settings.force = false;  // for the first build alone
  settings.again = true;
  write_to_stderr("tamsel: watching for changes; Ctrl-C ends it\n");
  for (;;) {
    std::vector<std::string> saved;
    try {
      saved = watch->wait(limits::quiet_after_a_save, limits::longest_wait_after_a_save);
    } catch (const FileError& e) {
      report_error(e.what());
      return exit_error;
    }
    say_unwatched();
    if (folder_moved()) {
      report_error(quoted_name(settings.output_dir) +
                   ": was moved or removed; --watch stops rather than write elsewhere");
      return exit_error;
    }
    std::vector<std::string> written;
    if (last->site) written = write_saved_first(*last, saved);
    std::unordered_set<std::string, TableHash> said(written.begin(), written.end());
    for (std::string& output : build()) {
      if (said.insert(output).second) written.push_back(std::move(output));
    }
    std::string line =
        "tamsel: " + (saved.front().empty() ? std::string("changes") : listed(saved)) + ": ";
    line += written.empty() ? std::string("nothing to write") : "wrote " + listed(written);
    write_to_stderr(line + '\n');
  }
}

int run_one(const Input& input, const std::string& output_path, const PageSettings& page_settings) {
  try {
    if (!input.error().empty()) throw FileError(std::string(input.error()));
    InputFile in(input.path(), input.name());
    const PageOptions page = page_options(page_settings, false, input, false);
    if (output_path.empty()) {
      struct stat info{};
      if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) &&
          Identity{info.st_dev, info.st_ino} == in.identity()) {
        throw FileError("<stdout>: is the same file as the input " + input.name());
      }
      DescriptorOutput standard_output(STDOUT_FILENO, "<stdout>");
      convert(in, standard_output, page);
    } else {
      if (Identity identity; identity_of(output_path, identity) && identity == in.identity()) {
        throw FileError(quoted_name(output_path) + ": is the same file as the input " +
                        input.name());
      }
      OutputFile output(output_path);
      convert(in, output, page);
      output.commit();
    }
  } catch (const FileError& e) {
    report_error(e.what());
    return exit_error;
  } catch (const std::bad_alloc&) {
    report_error(input.name() + ": out of memory");
    return exit_error;
  } catch (const std::exception&) {
    report_error(internal_error(input.name(), std::current_exception()));
    return exit_error;
  }
  return 0;
}

}  // namespace tamsel::cli
