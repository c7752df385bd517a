// The files of a tree that are not notes (an image, a PDF, a source file) which its published
// notes link to, copied into the site at the same place below DIR as below the tree, so that
// a page's relative link leads to them: files of the site's own, recorded with their stamps,
// written only where the site's, removed by --delete once no note links them.
//
// A file is copied only where it lies below the tree of the note that links to it, reached
// through no link (a symbolic link on the way may lead out of the tree), no part of its path
// hidden (".git/", ".env"), a regular file of at most `SiteSettings::attachment_max` bytes,
// and not an HTML file, whose place may be a page's. Any other link keeps the converter's
// address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::cli {

struct SiteState;

// A file copied into the site.
struct Attachment {
  std::string output;  // its path below DIR, and below its tree
  std::string source;  // its absolute path
  std::string root;    // the tree's folder, absolute
};

// The folder of the tree that a note at the absolute path `input` lies in, its page being
// `output` below DIR: "/t" for "/t/sub/a.org" and "sub/a.html".
std::string tree_root(std::string_view input, std::string_view output);

// Finds the files the published notes link to that the site copies, and the links that lead
// to each, once the links that lead to notes are found.
void find_attachments(SiteState& site);

// Copies each file found into DIR where it is not there as the record says it was copied,
// and adds its entry to this run's record. Returns false where an error was reported.
bool copy_attachments(SiteState& site);

}  // namespace tamsel::cli
