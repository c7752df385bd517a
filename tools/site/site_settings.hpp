// What the command line says of the folder a site is written to.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::cli {

struct SiteSettings {
  std::string output_dir;         // -d DIR
  bool index = false;             // DIR/index.html, leading to every page
  bool force = false;             // convert every input, and write over files not tamsel's
  bool delete_stale = false;      // remove the outputs whose inputs are gone
  bool delete_redirects = false;  // remove the pages that lead from a renamed note's old page
  std::string named;              // the inputs as the command line names them, for a shell
  bool again = false;             // a build of --watch after its first: says only what is new
  // Of such a build, the pages of notes gone that a build before it found gone already.
  std::set<std::string, std::less<>> said_gone;
  // What is left out of the site: the notes at the paths (absolute) that `excluded` names, and
  // those with a file tag of `exclude_tags`, whose headings with such a tag are left out of
  // their pages, subtrees and all.
  std::function<bool(std::string_view path)> excluded;
  std::vector<std::string> exclude_tags{"private", "noexport"};
  // Where the site is served from, "https://example.org/notes/" (ending in '/'): the feed and
  // the sitemap, which need absolute addresses, are written only where it is given.
  std::string base_url;
  // The largest file that is not a note which a note's link copies into the site.
  std::uint64_t attachment_max = std::uint64_t{64} << 20;
};

}  // namespace tamsel::cli
