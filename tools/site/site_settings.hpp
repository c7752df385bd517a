// What the command line says of the folder a site is written to.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tamsel::cli {

struct SiteSettings {
  std::string output_dir;     // -d DIR
  bool index = false;         // DIR/index.html, leading to every page
  bool force = false;         // convert every input, and write over files not tamsel's
  bool delete_stale = false;  // remove the outputs whose inputs are gone
  std::string named;          // the inputs as the command line names them, for a shell
  bool again = false;         // a build of --watch after its first: says only what is new
  // Of such a build, the pages of notes gone that a build before it found gone already.
  std::set<std::string, std::less<>> said_gone;
};

}  // namespace tamsel::cli
