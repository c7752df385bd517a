// A run of `tamsel -d DIR` as a site: what the record of the last run says may be left as
// it is, which files in DIR are tamsel's to replace or remove, the outputs whose inputs are
// gone, how the pages link to each other (notes to notes, hashtags to tag pages, the notes
// that link to a page), the site's own pages (the index and the tags), and the record of
// this run.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "anchors.hpp"
#include "convert/convert.hpp"
#include "inputs_read.hpp"
#include "io/inputs.hpp"
#include "io/leftovers.hpp"
#include "io/output_folder.hpp"
#include "io/outputs.hpp"
#include "pages.hpp"
#include "base/places.hpp"
#include "record.hpp"

namespace tamsel::cli {

// What the command line says of the folder the outputs are written to.
struct SiteSettings {
  std::string output_dir;     // -d DIR
  bool index = false;         // DIR/index.html, leading to every page
  bool force = false;         // convert every input, and write over files not tamsel's
  bool delete_stale = false;  // remove the outputs whose inputs are gone
  std::string named;          // the inputs as the command line names them, for a shell
  bool again = false;         // a build of --watch after its first: says only what is new
};

// The page the index goes to where a note is the site's home page, index.html.
inline constexpr std::string_view sitemap_page = "sitemap.html";

class Site {
 public:
  // Opens DIR, making it where it is missing, and reads its record, saying in one line on
  // standard error why it is not used, where there is one that is not. Throws FileError.
  // The inputs are those of this run, which every other call names by their place `i`.
  // `jobs` threads may write its own pages.
  Site(const SiteSettings& site, const PageSettings& page, const InputList& inputs, unsigned jobs);

  // What was found at the output of input `i`, looked at by its path (a link not followed),
  // and then, where any output was there, at the input itself: where both are still the
  // files the record stamped, the survey takes the input to be as the record says it. Looks
  // are told once each, on any thread, and not kept.
  void found_output(std::size_t i, const Looked& output);
  void found_input(std::size_t i, const Looked& input);

  // Before any page is written, once the files are looked at: what input `i` says to the
  // rest of the site, as the record says it where the input is as the record found it, or
  // else read from it. Called once for every input, on any thread.
  void survey(std::size_t i);

  // Once every input is surveyed: how the pages link to each other. A note whose page would
  // be one of the site's own is reported, and then nothing is written: returns false.
  bool link();

  // Whether the record says that the output of input `i` is still what this tamsel, with
  // these options, wrote from the input as it is now, in the site as it is.
  bool up_to_date(std::size_t i) const;

  // How input `i` is converted: its page's header and its list of the notes that link to
  // it; and the filter its outline goes through on its way to `page`, where it is a page
  // (fragments are left as the converter writes them).
  PageOptions page_options(std::size_t i) const;
  std::optional<SiteFragment> fragment(std::size_t i, Sink& page) const;

  // What the record will say of input `i`, read with `stamp` (what it leads to) and `link`
  // (itself, where it is a link), for a page titled `title` whose headings said `facts`.
  RecordEntry entry(std::size_t i, const Stamp& stamp, const Stamp& link, std::string title,
                    NoteFacts facts) const;

  // The output of input `i`, to be written, in its folder (made where missing): never
  // through a link, and over a file only where it is tamsel's (see `may_replace`).
  Replacement output(std::size_t i);

  // What was written for input `i`, to be recorded (nothing where its output was up to date,
  // which the record's entry says), and whether its page was written anew (`written`);
  // called in the inputs' order.
  void done(std::size_t i, std::unique_ptr<RecordEntry> entry, bool converted, bool written);

  // The lock on DIR that keeps other runs from writing into it, held from the opening:
  // let go of between the builds of --watch, and taken again (waiting for another run to
  // end, where one is writing) to write there.
  void unlock();
  void lock();

  // The pages a build of --watch after its first wrote anew or removed, below DIR, in the
  // order it did (which its line says); kept by no other run, as a first run writes them all.
  const std::vector<std::string>& changed() const noexcept { return changed_; }

  // After the last input: deals with the outputs of the last run whose inputs are gone,
  // writes the site's own pages, and then the record, and says how many headings made no
  // item. Errors are reported; returns whether there was none.
  bool finish();

 private:
  // Whether the regular file `found` at `output` (below DIR), open at `fd`, is tamsel's to
  // replace: the record names it with its stamp, it carries the mark of a site's page, or
  // --force says so. A file with the bytes a run would write is left as it is, whoever's.
  bool may_replace(const std::string& output, const struct stat& found, int fd) const;
  // Whether `may_replace` refused the file at `output`.
  bool refused(std::string_view output) const;
  Replacement page_at(const std::string& name);
  void carry(RecordedEntry entry, RecordBook& into) const;
  void keep_up_to_date();
  bool remove_stale(std::string_view output, RecordedEntry entry, std::string_view why);
  void remove_empty_folders(std::string_view output);
  bool write_own_pages(const std::set<std::string, std::less<>>& unlisted);
  void write_own_page(Sink& out, std::string_view name, std::string_view title,
                      const std::function<void(Sink&)>& body) const;
  std::string index_title() const;
  bool same_as_last() const;
  bool write_record();
  void say_dropped() const;
  void mark_changed(std::string_view output);

  // A note of the site: an input of this run, or one a run before this one recorded, whose
  // page is kept.
  // Its page's output, its input's absolute path, its title and its facts are read off the
  // head of a record's entry: the one the last record has, or the one what was read of it
  // is packed as (`read_`). A site holds a note for every page of its tree, in 16 bytes.
  struct Note {
    RecordedEntry head;              // empty where it could not be surveyed
    std::uint32_t first_target = 0;  // in `targets_`, where its targets' notes begin
    bool recorded = false;           // `head` is the last record's, as the input is
    // `head` is the last record's though the input could not be read: the note stays, for
    // the rest of the site, what the last build made of it.
    bool as_last_read = false;
  };
  // The last record's entry for input `i`, where it was written from that input.
  RecordedEntry last_entry_of(std::size_t i) const;
  // The note the link `target` of a note in `folder` (absolute) leads to, where it leads to
  // one.
  std::optional<std::size_t> linked_note(std::string_view folder, std::string_view target) const;
  std::uint64_t digest_of(std::size_t i) const;
  // The notes that link to note `i`, each once, in their order.
  std::span<const std::uint32_t> backlinks(std::size_t i) const;
  // Whether an input of this run writes `output`.
  bool written_by_input(std::string_view output) const;
  // The strings `outputs_` and `by_path_` hold the places of.
  auto output_of_input() const {
    return [this](std::size_t i) { return std::string_view(inputs_[i].output()); };
  }
  auto path_of_note() const {
    return [this](std::size_t i) { return notes_[i].head.input(); };
  }

  const SiteSettings& site_;
  const PageSettings& page_;
  const InputList& inputs_;
  InputsRead reached_;  // what this run read of the notes: which are known to be gone
  unsigned jobs_;
  OutputFolder folder_;
  WritingMark mark_;      // that this run may hold temporary files in DIR
  std::string settings_;  // what the record must say for its entries to be trusted
  // When this run began, by the file system's clock and by a file written in DIR, the
  // earlier: what an input's record says it was read after.
  std::int64_t started_ns_;
  std::optional<Record> last_;
  bool same_settings_ = false;  // the last record's outputs were written as these would be
  bool trusted_ = false;        // and may be left as they are
  // This run's record: entries packed as the pages are written, and those of the last record
  // that it hands on as they are, without a copy (`keep_up_to_date`), once no thread adds
  // to it.
  RecordBook entries_;
  std::vector<std::uint32_t> up_to_date_;  // the inputs whose outputs were up to date
  Places outputs_;                         // of this run's inputs, by their outputs
  // What the survey read of the inputs that are not as the record found them, which their
  // notes' views are of: the head of a record's entry, each with room for its numbers after
  // it, which this run's record lists where the page was written from what was read
  // (`RecordBook::add_in_place`). Packed into blocks, one after another, as a first run reads
  // every note: a block of its own for each would cost 16 bytes more.
  class ReadHeads {
   public:
    // A head of `packed` bytes, and its room, copied in; on any thread.
    RecordedEntry add(std::string_view packed);
    // Where the head of `entry`, one of these, lies, to be written into.
    static char* at(RecordedEntry entry) noexcept;

   private:
    std::mutex lock_;
    Arena blocks_{std::size_t{256} << 10};
  };
  ReadHeads read_;
  std::vector<Note> notes_;  // this run's inputs first, by their place
  Places by_path_;           // of the notes, by their inputs' paths
  // The note each target of each note leads to (`no_note` where none), the notes' in turn;
  // notes are counted in four bytes, as the places of a site's tables are.
  std::vector<std::uint32_t> targets_;
  static constexpr std::uint32_t no_note = static_cast<std::uint32_t>(-1);
  // The notes that link to each note, the notes' in turn, from `backlinks_at_[i]` on.
  std::vector<std::uint32_t> backlinks_;
  std::vector<std::uint32_t> backlinks_at_;
  std::map<std::string, std::string, std::less<>> tag_files_;  // by tag
  SiteMap map_;
  std::vector<std::string> changed_;
  // The outputs where a file was found that is not tamsel's to replace: the user's pages,
  // which this run's record no longer calls tamsel's, and the index does not list.
  mutable std::mutex refused_lock_;
  mutable std::vector<std::string> refused_;
  std::size_t converted_ = 0;
  std::size_t done_ = 0;
};

}  // namespace tamsel::cli
