// What `tamsel -d DIR` wrote into DIR, kept in DIR/.tamsel-record so that a later run can
// leave alone an output whose input has not changed since: for each output, the input it
// was written from and both files' stamps (size and modification time, as make compares
// them), and the page's title for the index; for the whole record, the settings the outputs
// were written with (tamsel's version and the options that shape an output).
//
// The record is read as untrusted text: a record that is damaged, or names an output
// outside DIR, is not used at all.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "io/files.hpp"

namespace tamsel::cli {

inline constexpr std::string_view record_name = ".tamsel-record";

struct RecordEntry {
  std::string input;  // the input's path, made absolute
  // When the run that read it began: an input modified since may have changed again after
  // it was read, within the same tick of the file system's clock, so its stamp proves nothing.
  std::int64_t read_ns = 0;
  Stamp input_stamp;
  Stamp output_stamp;
  std::string title;  // the page's title, in UTF-8
  friend bool operator==(const RecordEntry&, const RecordEntry&) = default;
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

// The record in `folder`; nothing when there is none. Throws `std::runtime_error`, saying
// why, when there is one that cannot be used.
std::optional<Record> read_record(const std::string& folder);

// The record's text, as `read_record` reads it back.
std::string record_text(const Record& record);

// Whether the entry's stamps say that `output` (below `folder`) is still what was written
// from `input` (made absolute), and `input` has not changed since.
bool up_to_date(const RecordEntry& entry, const std::string& input, const std::string& output_path);

// The path `path` made absolute against the working folder, lexically (links are kept).
std::string absolute_path(const std::string& path);

}  // namespace tamsel::cli
