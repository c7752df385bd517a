#include "convert.hpp"

#include <algorithm>
#include <optional>

#include "line_reader.hpp"
#include "page.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::size_t largest_block = std::size_t{1} << 20;
constexpr std::size_t smallest_block = std::size_t{1} << 12;
// What --check finds in a line can be some thirty times the line's length, so it reads in
// smaller blocks: what it finds in one is written to its spool before the next is read.
constexpr std::size_t check_block = std::size_t{1} << 16;

// Reads `in` as UTF-8 text in runs of whole lines, calling `each(lines, first_line)` for
// each, `first_line` the number of the run's first line: the
// byte-order mark some editors write dropped (left in place, it would stand before the first
// line's star and hide its heading), and the first byte that is not UTF-8 reported as
// NAME:LINE:COLUMN with its offset in the file.
template <typename Each>
void read_text(InputFile& in, std::size_t block, Each&& each) {
  LineReader reader(block);
  std::size_t line = 1;    // the number of the next run's first line
  std::size_t offset = 0;  // the offset of the next run in the file
  reader.read_all([&](char* into, std::size_t room) { return in.read(into, room); },
                  [&](std::string_view lines) {
                    if (offset == 0) {
                      const auto text = without_bom(lines);
                      offset = lines.size() - text.size();
                      lines = text;
                    }
                    if (const auto bad = invalid_utf8_at(lines)) {
                      const auto place = place_of(lines, *bad);
                      throw FileError(in.name() + ':' + std::to_string(line + place.line - 1) +
                                      ':' + std::to_string(place.column) +
                                      ": not valid UTF-8 (byte " + std::to_string(offset + *bad) +
                                      " of the file)");
                    }
                    each(lines, line);
                    line += count_lfs(lines);
                    offset += lines.size();
                  });
}

}  // namespace

std::size_t block_size(const InputFile& in) noexcept {
  // A file smaller than a block is read whole at once, into a block of its size.
  const std::size_t size = in.size_hint();
  return size == 0 ? largest_block : std::clamp(size + 1, smallest_block, largest_block);
}

void convert(InputFile& in, FileSink& out, const PageOptions& page) {
  // The page's head, with the title and language the outline's first lines may give, goes
  // before the fragment; a run of lines before the first heading makes no output, so it
  // waits until a heading comes or the outline ends.
  Keywords keywords;
  std::optional<OutlineStream> stream;
  const auto begin = [&] {
    if (page.as_page) {
      const bool own_title = !page.title_given && !keywords.title().empty();
      out.write(0, page_head(own_title ? keywords.title() : page.title, keywords.language(),
                             page.css_url));
    }
    stream.emplace(out);
  };
  read_text(in, block_size(in), [&](std::string_view lines, std::size_t) {
    if (!stream) {
      if (page.as_page && !keywords.read(lines)) return;
      begin();
    }
    stream->add(lines);
  });
  if (!stream) begin();
  out.write(stream->finish(), page.as_page ? page_tail() : std::string_view());
}

void check(InputFile& in, Checker& checker, Spool& found) {
  read_text(in, std::min(block_size(in), check_block),
            [&](std::string_view lines, std::size_t first_line) {
              checker.add(lines, first_line, found.text());
              found.spill();
            });
}

}  // namespace tamsel::cli
