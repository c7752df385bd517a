// A run of `tamsel -d DIR` as a site, in stages, each a type that hands the build on to the
// next: the survey (the look at the files, the record of the last run, what each note says to
// the others), the linked site (where each link leads, the notes that link to each, the tags,
// the map of the site's pages; the pages written one note at a time, on the threads), and the
// built site (the site's own pages, the removals and the record written). A stage is left by
// an rvalue (`std::move(survey).link()`), so that a call out of order does not compile.
//
// Calling sequence:
//   SiteSurvey survey(site, page, inputs, jobs);   // opens DIR, takes its lock, reads its record
//   survey.look();                                 // the files, looked at once; false: a clash
//   survey.read(i);                                // each input, on any thread
//   auto linked = std::move(survey).link();        // nothing: a note where an own page goes
//   linked->leaves_out(i), up_to_date(i), output(i), fragment(i, out), page_options(i), entry(i,
//   ...) linked->done(i, ...);                          // each input, in the inputs' order
//   BuiltSite built = std::move(*linked).finish(); // built.ok(): no error was reported
//   built.unlock(); ... built.relock().output(i) ...  // --watch: a saved note's page
//
// Error handling: opening throws FileError (DIR cannot be made or opened); every other
// error is reported on standard error as it is met (a page that cannot be written, a page
// kept that is not tamsel's), and counts against `ok()` or, for the clashes `look` and `link`
// find, stops the build before anything is written. A record that cannot be used is said in a
// line and means a full run.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "anchors.hpp"
#include "convert/convert.hpp"
#include "io/files.hpp"
#include "io/inputs.hpp"
#include "io/outputs.hpp"
#include "record_entry.hpp"
#include "site_settings.hpp"

namespace tamsel::cli {

struct SiteState;
class LinkedSite;
class BuiltSite;

// What a build of --watch after its first did, below DIR, in the order it did it (which its
// line says): the pages it wrote anew, those it removed, and those it kept though their
// notes are gone, found so in this build; kept by no other run, as a first run writes all.
struct WatchedChanges {
  std::vector<std::string> written;
  std::vector<std::string> removed;
  std::vector<std::string> left;
};

class SiteSurvey {
 public:
  // Opens DIR, making it where it is missing, takes its lock (waiting, in a line, for another
  // run writing there), and reads its record, saying in one line why it is not used, where
  // there is one that is not. The inputs are those of this run, which every other call names
  // by their place `i`. Throws FileError.
  SiteSurvey(const SiteSettings& site, const PageSettings& page, const InputList& inputs,
             unsigned jobs);
  SiteSurvey(SiteSurvey&&) noexcept;
  ~SiteSurvey();

  // Looks at the output of each input, and where any output is there, at each input, on the
  // threads: where both are still the files the record stamped, the input is taken to be as
  // the record says it. Reports every output that is one of the inputs, reached by any name
  // (it would be lost); returns whether there was none.
  bool look();

  // What input `i` says to the rest of the site, as the record says it where the input is as
  // the record found it, or else read from it; where it cannot be read, what the last build
  // made of it. Once for every input, on any thread.
  void read(std::size_t i);

  // How the pages link to each other, once every input is read. A note whose page would be
  // one of the site's own is reported, and then nothing is written: nothing.
  std::optional<LinkedSite> link() &&;

 private:
  std::unique_ptr<SiteState> state_;
};

class LinkedSite {
 public:
  LinkedSite(LinkedSite&&) noexcept;
  LinkedSite& operator=(LinkedSite&&) noexcept;
  ~LinkedSite();

  // Whether input `i` is left out of the site: its page is not written, and one an earlier
  // run wrote is removed once the inputs are done.
  bool leaves_out(std::size_t i) const;
  // Whether it would be, were its note to say `facts`.
  bool leaves_out(std::size_t i, FactsView facts) const;

  // Whether the record says that the output of input `i` is still what this tamsel, with
  // these options, wrote from the input as it is now, in the site as it is.
  bool up_to_date(std::size_t i) const;

  // How input `i` is converted: its page's header and its list of the notes that link to
  // it; and the filter its outline goes through on its way to `page`, where it is a page
  // (fragments are left as the converter writes them), the input opened with `stamp`.
  PageOptions page_options(std::size_t i) const;
  std::optional<SiteFragment> fragment(std::size_t i, Sink& page,
                                       const std::optional<Stamp>& stamp) const;

  // What the record will say of input `i`, read with `stamp` (what it leads to) and `link`
  // (itself, where it is a link), for a page titled `title` whose headings said `facts`.
  RecordEntry entry(std::size_t i, const Stamp& stamp, const Stamp& link, std::string title,
                    NoteFacts facts) const;

  // The output of input `i`, to be written, in its folder (made where missing): never
  // through a link, and over a file only where it is tamsel's (the record names it with its
  // stamp, it carries the mark of a site's page, or --force says so).
  Replacement output(std::size_t i);

  // What was written for input `i`, to be recorded (nothing where its output was up to date,
  // which the record's entry says, or where it is left out), and whether its page was
  // written anew (`written`); called in the inputs' order, on one thread.
  void done(std::size_t i, std::unique_ptr<RecordEntry> entry, bool converted, bool written);

  // After the last input: deals with the outputs of the last run whose inputs are gone,
  // writes the site's own pages, and then the record, and says how many headings made no
  // item.
  BuiltSite finish() &&;

 private:
  friend class SiteSurvey;
  friend class BuiltSite;
  explicit LinkedSite(std::unique_ptr<SiteState> state);
  std::unique_ptr<SiteState> state_;
};

class BuiltSite {
 public:
  // Whether the build reported no error.
  bool ok() const noexcept { return ok_; }

  // What a build of --watch after its first did.
  const WatchedChanges& changes() const noexcept;
  // The pages kept whose notes are gone.
  const std::set<std::string, std::less<>>& gone() const noexcept;

  // The lock on DIR, held from the opening: let go of between the builds of --watch, and
  // taken again (waiting for another run to end, where one is writing) to write the page of
  // a saved note as this build linked the site.
  void unlock();
  LinkedSite& relock();

 private:
  friend class LinkedSite;
  BuiltSite(LinkedSite site, bool ok) : site_(std::move(site)), ok_(ok) {}
  LinkedSite site_;
  bool ok_;
};

}  // namespace tamsel::cli
