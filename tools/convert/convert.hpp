// Converting or checking one input as it is read: a block at a time, each run of whole lines
// found to be UTF-8 and then converted or checked, the result written on at once. Memory
// does not grow with the input or the output: what is held is a block and the longest line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "check/check.hpp"
#include "io/files.hpp"
#include "io/inputs.hpp"

namespace tamsel::cli {

// What the command line says of pages: --page, --title and --css.
struct PageSettings {
  bool as_page = false;
  std::string title;  // the page's, or with --index the index's; empty where not given
  std::string css_url;
};

// What a site does to a page's outline as it is converted: it is shown each run of lines,
// from the first, and says which are converted (`lines` itself, or a copy of those kept in
// `kept`); the fragment's bytes for them then go through it to the page.
class FragmentFilter : public Sink {
 public:
  virtual std::string_view lines(std::string_view lines, std::string& kept) = 0;
  // After the fragment's last byte has been written to it.
  virtual void finish() = 0;
  // Once finished, what the page shows below the outline, above its footer.
  virtual std::string closing() const = 0;

 protected:
  ~FragmentFilter() = default;
};

// How one input is converted: to a fragment, or to a page with its title, language and
// stylesheet, and in a site, what the site adds to it.
struct PageOptions {
  bool as_page = false;
  std::string title;         // what the page is called unless the outline names itself
  bool title_given = false;  // the title wins over the outline's own
  std::string css_url;
  bool marked = false;  // a site's page, with the mark that tamsel wrote it
  std::string header;   // above the title
  std::string footer;   // below the outline
  FragmentFilter* filter = nullptr;
};

// How `input` is converted; with --index (`index`), --title names the index, not the pages. A
// site's pages (`marked`) carry the mark that tamsel wrote them.
PageOptions page_options(const PageSettings& page, bool index, const Input& input, bool marked);

// Reads `in` to its end and writes its conversion to `out`, a block at a time. Throws
// FileError, naming the place, at the first byte that is not UTF-8, having written what
// came before. Returns the title the page was given (the outline's own, or the one in
// `page`).
std::string convert(InputFile& in, Sink& out, const PageOptions& page);

// Reads `in` to its end as `convert` would, writing nothing: each run of lines goes to
// `lines`. Returns the title `convert` would give the page.
std::string survey_note(InputFile& in, const PageOptions& page,
                        const std::function<void(std::string_view)>& lines);

// Reads `in` to its end, giving `lines` each run of whole lines and the number of its first,
// as `check` reads them. Throws FileError at the first byte that is not UTF-8.
void read_lines(InputFile& in, const std::function<void(std::string_view, std::size_t)>& lines);

// Reads `in` to its end and gives `found` what `checker` finds, its end included. Throws
// FileError at the first byte that is not UTF-8.
void check(InputFile& in, Checker& checker, FindingSink& found);

// Gives `found` what `checker` finds in `text`, a note held whole (an editor's buffer), its
// end included, as `check` would of a file of those bytes. Throws FileError naming `name` and
// the place at the first byte that is not UTF-8.
void check_text(std::string_view text, const std::string& name, Checker& checker,
                FindingSink& found);

// The size of the blocks `in` is read in, and of those the output is written from.
std::size_t block_size(const InputFile& in) noexcept;

}  // namespace tamsel::cli
