// The record's text: how DIR/.tamsel-record is written and read back, the one reader and the
// one writer of it. Its format, field by field, is in docs/record-format.md: a line
// "tamsel-record 5", a line "settings" and the settings the pages were written with, and a
// line for each page, its fields separated by tabs, each field's tabs, LFs and backslashes
// escaped. An entry's fields are the table `entry_fields` of record_text.cpp, which both the
// reader and the writer go through: a field is added there, once.
//
// The record is read as untrusted text: a record that is damaged, or names an output
// outside DIR, is not used at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "io/files.hpp"
#include "record_book.hpp"

namespace tamsel::cli {

inline constexpr std::string_view record_name = ".tamsel-record";

struct Record {
  std::string settings;
  RecordBook entries;
};

// The endings of the files a site writes, which a record may name: its pages, and the site's
// own files that are not pages.
inline constexpr std::string_view recorded_endings[] = {".html", ".xml", ".js"};

// Whether `output` is a path that lies inside the folder it is relative to, as a record may
// name: relative, without "." or ".." or empty parts, ending in one of `recorded_endings`
// unless `any_ending` (a file copied).
bool safe_output_path(std::string_view output, bool any_ending = false);

// The record in `folder`, read `block` bytes at a time and parsed on `jobs` threads; nothing
// when there is none. Throws `std::runtime_error`, saying why, when there is one that cannot
// be used.
std::optional<Record> read_record(const std::string& folder, unsigned jobs = 1,
                                  std::size_t block = std::size_t{2} << 20);

// The record whose text, whole, is `text`; throws as `read_record` does.
Record record_from_text(std::string_view text);

// Writes the text of a record of `settings` and `entries` to `to`, as `read_record` reads it
// back.
void write_record_text(std::string_view settings, const RecordBook& entries, Sink& to);

// The record's text, whole.
std::string record_text(const Record& record);

}  // namespace tamsel::cli
