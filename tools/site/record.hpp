// What `tamsel -d DIR` wrote into DIR, kept in DIR/.tamsel-record so that a later run can
// leave alone an output whose input has not changed since, and knows the outputs that are
// its own: for each output, the input it was written from and both files' stamps (as git's
// index keeps them; a linked input's link is stamped too), the page's title for the index,
// what its headings say to the rest of the site (links, tags, items), and a digest of what
// the rest of the site gave its page; the pages of the site's own (tags, the index), by a
// digest of what they hold; for the whole record, the settings the outputs were written with (the
// build of tamsel and the options that shape an output).
//
// The record is read as untrusted text: a record that is damaged, or names an output
// outside DIR, is not used at all.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/files.hpp"
#include "site/headings.hpp"

namespace tamsel::cli {

inline constexpr std::string_view record_name = ".tamsel-record";

struct RecordEntry {
  std::string input;  // the input's path, made absolute
  // When the run that read it began, by a file that run wrote: an input modified since may
  // have changed again after it was read, within the same tick of the filesystem's clock, so
  // its stamp proves nothing.
  std::int64_t read_ns = 0;
  Stamp input_stamp;  // of the file the input leads to
  Stamp link_stamp;   // of the input itself where it is a symbolic link; all 0 where not
  Stamp output_stamp;
  std::string title;  // the page's title, in UTF-8
  // Shared, as an entry is carried from one run's record to the next's; never null.
  std::shared_ptr<const NoteFacts> facts = no_facts();
  // Of what the page holds from the rest of the site; of all it holds, for a page that no
  // input is written from (`input` empty).
  std::uint64_t digest = 0;

  static const std::shared_ptr<const NoteFacts>& no_facts();
  friend bool operator==(const RecordEntry& a, const RecordEntry& b) {
    return a.input == b.input && a.read_ns == b.read_ns && a.input_stamp == b.input_stamp &&
           a.link_stamp == b.link_stamp && a.output_stamp == b.output_stamp && a.title == b.title &&
           *a.facts == *b.facts && a.digest == b.digest;
  }
};

// Outputs by their path below DIR ("sub/notes.html"), in path order.
using RecordEntries = std::map<std::string, RecordEntry>;

struct Record {
  std::string settings;
  RecordEntries entries;
};

// Whether `output` is a path that lies inside the folder it is relative to, as a record may
// name: relative, without "." or ".." or empty parts, ending in ".html".
bool safe_output_path(std::string_view output);

// The record in `folder`, read `block` bytes at a time and parsed on `jobs` threads; nothing
// when there is none. Throws `std::runtime_error`, saying why, when there is one that cannot
// be used.
std::optional<Record> read_record(const std::string& folder, unsigned jobs = 1,
                                  std::size_t block = std::size_t{8} << 20);

// Writes the text of a record of `settings` and `entries` to `to`, as `read_record` reads it
// back.
void write_record_text(std::string_view settings, const RecordEntries& entries, Sink& to);

// The record's text, whole.
std::string record_text(const Record& record);

// The stamp of `path` itself where it is a symbolic link; all 0 where it is not, or where
// nothing is there.
Stamp link_stamp_of(const std::string& path);

// The path `path` made absolute against the working folder and normalised, lexically (links
// are kept): "/notes/a.org" for "../notes/./a.org" from "/site". Throws FileError when the
// working folder is needed and gone.
std::string absolute_path(const std::string& path);

}  // namespace tamsel::cli
