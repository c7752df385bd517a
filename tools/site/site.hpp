// A run of `tamsel -d DIR` as a site: what the record of the last run says may be left as
// it is, the outputs whose inputs are gone, the index page, and the record of this run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert.hpp"
#include "io/inputs.hpp"
#include "record.hpp"

namespace tamsel::cli {

// What the command line says of the folder the outputs are written to.
struct SiteSettings {
  std::string output_dir;     // -d DIR
  bool index = false;         // DIR/index.html, leading to every page
  bool force = false;         // convert every input, whatever the record says
  bool delete_stale = false;  // remove the outputs whose inputs are gone
};

class Site {
 public:
  // Reads DIR's record, saying in one line on standard error why it is not used, where
  // there is one that is not.
  Site(const SiteSettings& site, const PageSettings& page);

  // The record's entry for `input`, when it says that the output `target` is still what
  // this tamsel, with these options, wrote from the input as it is now.
  const RecordEntry* up_to_date(const Input& input, const std::string& target) const;

  // When this run began, by the file system's clock: what an input's record says it was
  // read after.
  std::int64_t started_ns() const noexcept { return started_ns_; }

  // What was written for `input` (or left as it was), to be recorded; called in the
  // inputs' order.
  void done(const Input& input, const RecordEntry& entry, bool converted);

  // After the last input: deals with the outputs of the last run whose inputs are gone,
  // writes the index if asked, and then the record. `inputs` are this run's. Errors are
  // reported; returns whether there was none.
  bool finish(const std::vector<Input>& inputs);

 private:
  RecordEntry carried(const RecordEntry& entry) const;
  bool remove_stale(const std::string& output);
  bool write_index();
  bool write_record();

  const SiteSettings& site_;
  const PageSettings& page_;
  std::string settings_;     // what the record must say for its entries to be trusted
  std::int64_t started_ns_;  // when this run began, by the file system's clock
  std::optional<Record> last_;
  bool same_settings_ = false;  // the last record's outputs were written as these would be
  bool trusted_ = false;        // and may be left as they are
  RecordEntries entries_;
  std::size_t converted_ = 0;
  std::size_t done_ = 0;
};

}  // namespace tamsel::cli
