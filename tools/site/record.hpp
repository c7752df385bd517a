// What `tamsel -d DIR` wrote into DIR, kept in DIR/.tamsel-record so that a later run can
// leave alone an output whose input has not changed since, and knows the outputs that are
// its own: for each output, the input it was written from and both files' stamps (as git's
// index keeps them; a linked input's link is stamped too), the page's title for the index,
// what its headings say to the rest of the site (links, tags, items), and a digest of what
// the rest of the site gave its page; the pages of the site's own (tags, the index), by a
// digest of what they hold; for the whole record, the settings the outputs were written with
// (the build of tamsel and the options that shape an output).
//
// An entry in memory and its packed layout: record_entry.hpp; the entries of a record:
// record_book.hpp; the record's text, read and written: record_text.hpp, and its format field
// by field in docs/record-format.md.
#pragma once

#include "record_book.hpp"
#include "record_entry.hpp"
#include "record_text.hpp"
