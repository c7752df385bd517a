#include "convert.hpp"

#include <algorithm>
#include <optional>

#include "onepass/line_reader.hpp"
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
// each, `first_line` the number of the run's first line: the byte-order mark some editors
// write dropped (left in place, it would stand before the first line's star and hide its
// heading), and the first byte that is not UTF-8 reported as NAME:LINE:COLUMN with its
// offset in the file. Where `may_pass_over(beginning)` says so, a long line that can hold no
// heading is checked for UTF-8 and passed over as it is read, never held.
template <typename Each, typename MayPassOver>
void read_text(InputFile& in, std::size_t block, Each&& each, MayPassOver&& may_pass_over) {
  LineReader reader(block);
  std::size_t line = 1;    // the number of the line the next bytes begin or go on
  std::size_t column = 0;  // the characters of that line passed over already
  std::size_t offset = 0;  // the offset of the next bytes in the file
  bool passing = false;    // the next bytes go on a line being passed over
  const auto without_mark = [&](std::string_view bytes) {
    return offset == 0 ? without_bom(bytes) : bytes;
  };
  // `bytes`, checked, as they go on from `offset`; the offset moved past them.
  const auto checked = [&](std::string_view bytes) {
    const auto text = without_mark(bytes);
    offset += bytes.size() - text.size();
    if (const auto bad = invalid_utf8_at(text)) {
      const auto place = place_of(text, *bad);
      throw FileError(in.name() + ':' + std::to_string(line + place.line - 1) + ':' +
                      std::to_string((place.line == 1 ? column : 0) + place.column) +
                      ": not valid UTF-8 (byte " + std::to_string(offset + *bad) + " of the file)");
    }
    offset += text.size();
    return text;
  };
  reader.read_all([&](char* into, std::size_t room) { return in.read(into, room); },
                  [&](std::string_view lines) {
                    lines = checked(lines);
                    each(lines, line);
                    line += count_lfs(lines);
                  },
                  [&](std::string_view piece) {
                    if (!passing) {
                      const auto text = without_mark(piece);
                      if (text.empty() || may_hold_heading(text) || !may_pass_over(text)) {
                        return false;
                      }
                      passing = true;
                    }
                    column += count_chars(checked(piece));
                    if (piece.back() == '\n') {
                      ++line;
                      column = 0;
                      passing = false;
                    }
                    return true;
                  });
}

}  // namespace

std::size_t block_size(const InputFile& in) noexcept {
  // A file smaller than a block is read whole at once, into a block of its size.
  const std::size_t size = in.size_hint();
  return size == 0 ? largest_block : std::clamp(size + 1, smallest_block, largest_block);
}

PageOptions page_options(const PageSettings& page, bool index, const Input& input, bool marked) {
  const bool title_given = !page.title.empty() && !index;
  PageOptions options;
  options.as_page = page.as_page;
  options.title = title_given ? page.title : input.title();
  options.title_given = title_given;
  options.css_url = page.css_url;
  options.marked = marked;
  return options;
}

std::string convert(InputFile& in, Sink& out, const PageOptions& page) {
  // The page's head, with the title and language the outline's first lines may give, goes
  // before the fragment; a run of lines before the first heading makes no output, so it
  // waits until a heading comes or the outline ends.
  Keywords keywords;
  Sink& fragment = page.filter ? static_cast<Sink&>(*page.filter) : out;
  HeapBuffer block(block_size(in), &fragment);
  std::optional<OutlineStream> stream;
  std::string title = page.title;
  std::string kept;  // the lines of a run that the filter keeps, where it leaves some out
  const auto begin = [&] {
    if (page.as_page) {
      if (!page.title_given && !keywords.title().empty()) title = keywords.title();
      out.write(page_head(title, keywords.language(), page.css_url, page.marked, page.header));
    }
    stream.emplace(block);
  };
  // Keywords are read from whole lines; once they are, any long line without a heading
  // is passed over.
  read_text(
      in, block_size(in),
      [&](std::string_view lines, std::size_t) {
        if (page.filter) lines = page.filter->lines(lines, kept);
        if (!stream) {
          if (page.as_page && !keywords.read(lines)) return;
          begin();
        }
        stream->add(lines);
      },
      [&](std::string_view) { return !page.as_page || stream.has_value(); });
  if (!stream) begin();
  stream->finish();
  if (page.filter) page.filter->finish();
  if (page.as_page)
    out.write(page_tail(page.filter ? page.filter->closing() + page.footer : page.footer));
  return title;
}

std::string survey_note(InputFile& in, const PageOptions& page,
                        const std::function<void(std::string_view)>& lines) {
  Keywords keywords;
  bool begun = false;
  read_text(
      in, block_size(in),
      [&](std::string_view run, std::size_t) {
        if (!begun) begun = !page.as_page || keywords.read(run);
        lines(run);
      },
      [&](std::string_view) { return !page.as_page || begun; });
  if (page.title_given || keywords.title().empty()) return page.title;
  return keywords.title();
}

void read_lines(InputFile& in, const std::function<void(std::string_view, std::size_t)>& lines) {
  read_text(in, std::min(block_size(in), check_block), lines,
            [](std::string_view) { return true; });
}

void check(InputFile& in, Checker& checker, FindingSink& found) {
  read_text(
      in, std::min(block_size(in), check_block),
      [&](std::string_view lines, std::size_t first_line) {
        checker.add(lines, first_line, found);
      },
      [](std::string_view beginning) { return !may_be_suppression(beginning); });
  checker.finish(found);
}

void check_text(std::string_view text, const std::string& name, Checker& checker,
                FindingSink& found) {
  const std::string_view body = without_bom(text);
  if (const auto bad = invalid_utf8_at(body)) {
    const Place place = place_of(body, *bad);
    throw FileError(name + ':' + std::to_string(place.line) + ':' + std::to_string(place.column) +
                    ": not valid UTF-8 (byte " + std::to_string(text.size() - body.size() + *bad) +
                    " of the file)");
  }
  checker.add(body, 1, found);
  checker.finish(found);
}

}  // namespace tamsel::cli
