// A run of `tamsel -d DIR` as a site: what the record of the last run says may be left as
// it is, which files in DIR are tamsel's to replace or remove, the outputs whose inputs are
// gone, the index page, and the record of this run.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/convert.hpp"
#include "io/inputs.hpp"
#include "io/output_folder.hpp"
#include "io/outputs.hpp"
#include "record.hpp"

namespace tamsel::cli {

// What the command line says of the folder the outputs are written to.
struct SiteSettings {
  std::string output_dir;     // -d DIR
  bool index = false;         // DIR/index.html, leading to every page
  bool force = false;         // convert every input, and write over files not tamsel's
  bool delete_stale = false;  // remove the outputs whose inputs are gone
};

class Site {
 public:
  // Opens DIR, making it where it is missing, and reads its record, saying in one line on
  // standard error why it is not used, where there is one that is not. Throws FileError.
  Site(const SiteSettings& site, const PageSettings& page);

  // The record's entry for `input`, when it says that its output is still what this
  // tamsel, with these options, wrote from the input as it is now.
  const RecordEntry* up_to_date(const Input& input);

  // What the record will say of `input`, read with `stamp` (what it leads to) and
  // `link` (itself, where it is a link), for a page titled `title`.
  RecordEntry entry(const Input& input, const Stamp& stamp, const Stamp& link,
                    std::string title) const;

  // The output of `input`, to be written, in its folder (made where missing): never through
  // a link, and over a file only where it is tamsel's (see `may_replace`).
  Replacement output(const Input& input);

  // What was written for `input` (or left as it was), to be recorded; called in the
  // inputs' order.
  void done(const Input& input, RecordEntry entry, bool converted);

  // After the last input: deals with the outputs of the last run whose inputs are gone,
  // writes the index if asked, and then the record. `inputs` are this run's. Errors are
  // reported; returns whether there was none.
  bool finish(const std::vector<Input>& inputs);

 private:
  // Whether the regular file `found` at `output` (below DIR), open at `fd`, is tamsel's to
  // replace: the record names it with its stamp, it carries the mark of a site's page, or
  // --force says so. A file with the bytes a run would write is left as it is, whoever's.
  bool may_replace(const std::string& output, const struct stat& found, int fd) const;
  RecordEntry carried(const RecordEntry& entry) const;
  bool remove_stale(const std::string& output, const RecordEntry& entry);
  void remove_empty_folders(std::string_view output);
  bool write_whole(const std::string& name, std::string_view content, bool page);
  bool write_index(const std::set<std::string>& unlisted);
  bool write_record();

  const SiteSettings& site_;
  const PageSettings& page_;
  OutputFolder folder_;
  std::string settings_;  // what the record must say for its entries to be trusted
  // When this run began, by the file system's clock and by a file written in DIR, the
  // earlier: what an input's record says it was read after.
  std::int64_t started_ns_;
  std::optional<Record> last_;
  bool same_settings_ = false;  // the last record's outputs were written as these would be
  bool trusted_ = false;        // and may be left as they are
  RecordEntries entries_;
  std::size_t converted_ = 0;
  std::size_t done_ = 0;
};

}  // namespace tamsel::cli
