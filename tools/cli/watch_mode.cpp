// --watch: a site built again whenever a note is saved, the saved note's page first.
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/limits.hpp"
#include "base/table_hash.hpp"
#include "io/files.hpp"
#include "io/names.hpp"
#include "io/watch.hpp"
#include "modes.hpp"
#include "options.hpp"
#include "runs.hpp"

namespace tamsel::cli {
namespace {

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
  std::optional<BuiltSite> site;
};

// The pages of the notes `saved` since the `last` build, written at once as that build's
// site links them, before the build that brings the rest of the site up to date, which
// writes them again only where it links them otherwise (to a tag that is new, say): a note
// being worked on is seen in its page without waiting for the whole tree. Only notes that
// the last build had and that are regular files still: any other change waits for the
// build, and so does every error, which the build reports. Returns the pages written.
std::vector<std::string> write_saved_first(Build& last, const std::vector<std::string>& saved) {
  LinkedSite& site = last.site->relock();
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
    if (site.leaves_out(i)) continue;
    Outcome outcome;
    try {
      convert_into(last.inputs, i, site, outcome);
    } catch (const FileError&) {
      continue;
    } catch (const std::bad_alloc&) {
      continue;
    }
    // A save that leaves the note out of the site writes nothing of it: its page, made and
    // never put in place, goes, and the build removes the one there.
    if (!outcome.written || site.leaves_out(i, outcome.written->facts.view())) continue;
    outcomes.emplace_back(i, std::move(outcome));
  }
  put_in_place(outcomes);
  std::vector<std::string> written;
  for (const auto& [i, outcome] : outcomes) {
    if (outcome.rewritten) written.emplace_back(last.inputs[i].output());
  }
  return written;
}

// A watch of the notes and the site built from them, build after build.
class Watching {
 public:
  Watching(const std::vector<std::string>& arguments, const SiteSettings& site,
           const PageSettings& page, unsigned jobs, Watch& watch)
      : arguments_(arguments), settings_(site), page_(page), jobs_(jobs), watch_(watch) {}

  // The first build, --force counting for it alone.
  void first() {
    say_unwatched();
    build();
    folder_moved();
    settings_.force = false;
    settings_.again = true;
  }

  // A build after a save of `saved`, the saved notes' pages first; its line. Nothing where
  // DIR was moved or removed, said.
  std::optional<std::string> again(const std::vector<std::string>& saved) {
    say_unwatched();
    if (folder_moved()) {
      report_error(quoted_name(settings_.output_dir) +
                   ": was moved or removed; --watch stops rather than write elsewhere");
      return std::nullopt;
    }
    std::vector<std::string> written;
    if (last_->site) written = write_saved_first(*last_, saved);
    std::unordered_set<std::string, TableHash> said(written.begin(), written.end());
    WatchedChanges changes = build();
    for (std::string& output : changes.written) {
      if (said.insert(output).second) written.push_back(std::move(output));
    }
    std::vector<std::string> parts;
    if (!written.empty()) parts.push_back("wrote " + listed(written));
    if (!changes.removed.empty()) parts.push_back("removed " + listed(changes.removed));
    if (!changes.left.empty()) {
      parts.push_back(
          "kept " + listed(changes.left) +
          (changes.left.size() == 1 ? ", whose note is gone" : ", whose notes are gone") +
          " (--delete removes " + (changes.left.size() == 1 ? "it)" : "them)"));
    }
    std::string line =
        "tamsel: " + (saved.front().empty() ? std::string("changes") : listed(saved)) + ": ";
    if (parts.empty()) line += "nothing to write";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "" : "; ") + parts[i];
    return line + '\n';
  }

 private:
  // A site holds the inputs it was opened with: each build stays where it was made.
  WatchedChanges build() {
    // The pages the last build found gone are not said again.
    if (last_->site) settings_.said_gone = {last_->site->gone().begin(), last_->site->gone().end()};
    last_->site.reset();  // its memory given back before the next build reads the record
    auto next = std::make_unique<Build>();
    std::vector<std::string> notes;
    next->inputs = expand(arguments_, notes);
    for (const std::string& note : notes) write_to_stderr("tamsel: note: " + note + '\n');
    build_site(next->inputs, settings_, page_, jobs_, next->site);
    if (next->site) next->site->unlock();  // till the next save: other runs may write
    last_ = std::move(next);
    return last_->site ? last_->site->changes() : WatchedChanges{};
  }

  // The folder written into is the one named, by its path: one moved away (`mv site
  // published`), removed or put in its place ends the watch rather than being written into
  // through what the builds held open.
  bool folder_moved() {
    Identity now;
    const bool there = identity_of(settings_.output_dir, now);
    if (!folder_) {
      if (there) watch_.watch_moves_of(settings_.output_dir);
      if (there) folder_ = now;
      return false;
    }
    return !there || now != *folder_;
  }

  void say_unwatched() {
    const std::vector<std::string> folders = watch_.unwatched();
    if (folders.empty()) return;
    write_to_stderr(
        "tamsel: note: not watched, past the inotify limit of watched folders "
        "(sysctl fs.inotify.max_user_watches): " +
        listed(folders) + "; a change there is seen by the build after another\n");
  }

  const std::vector<std::string>& arguments_;
  SiteSettings settings_;
  const PageSettings& page_;
  unsigned jobs_;
  Watch& watch_;
  std::unique_ptr<Build> last_ = std::make_unique<Build>();
  std::optional<Identity> folder_;
};

}  // namespace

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
  Watching watching(arguments, site, page, jobs, *watch);
  watching.first();
  write_to_stderr("tamsel: watching for changes; Ctrl-C ends it\n");
  for (;;) {
    std::vector<std::string> saved;
    try {
      saved = watch->wait(limits::quiet_after_a_save, limits::longest_wait_after_a_save);
    } catch (const FileError& e) {
      report_error(e.what());
      return exit_error;
    }
    const auto line = watching.again(saved);
    if (!line) return exit_error;
    write_to_stderr(*line);
  }
}

}  // namespace tamsel::cli
