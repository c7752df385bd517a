// The outline converter: finds the lines that begin with a star, recognizes each, and writes
// the nested list markup around the rendered headings. Where lines are short, the vector
// build tells and writes plain headings a block of lines at a time.
#include "outline.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "html/render.hpp"
#include "html/writer.hpp"
#include "recognizer.hpp"
#include "star_lines.hpp"
#include "text.hpp"
#include "tree/parser.hpp"

namespace tamsel {
namespace {

// What goes before "<li>", by the level before the line (rows, 0 to `deepest_item`) and
// the new heading's level (columns, 1 to `deepest_item`).
constexpr std::array<std::array<std::string_view, deepest_item>, deepest_item + 1> transition = {{
    {"", "<ul>", "<ul>"},
    {"</li>\n", "<ul>", "<ul>"},
    {"</li>\n</ul>", "</li>", "<ul>"},
    {"</li>\n</ul>", "</ul>", "</li>"},
}};

constexpr std::string_view list_open = "<ul>";
constexpr std::string_view list_close = "\n</li></ul>";

// Each item's opening, the prefix the transition table gives and then "<li>", as a block of
// sixteen bytes that the writer copies at once. The table is indexed by the levels as they
// are, its column 0 unused, and its entries padded to 32 bytes: an entry is then found with
// shifts where it took multiplications, on every heading.
struct alignas(32) Opening {
  char block[16];
  std::size_t size;
};

constexpr auto openings = [] {
  std::array<std::array<Opening, deepest_item + 1>, deepest_item + 1> table{};
  for (std::size_t before = 0; before < transition.size(); ++before) {
    for (std::size_t level = 0; level < deepest_item; ++level) {
      Opening& opening = table[before][level + 1];
      for (const std::string_view piece : {transition[before][level], std::string_view("<li>")}) {
        for (const char c : piece) opening.block[opening.size++] = c;
      }
    }
  }
  return table;
}();

// Room for the items of a block's plain headings, each written with its padding: the block's
// bytes, an opening of at most 15 bytes for each of at most 21 lines of three bytes, and a
// block of padding.
constexpr std::size_t block_room = block_size + 21 * 15 + block_size;

// Writes the opening of the item of a heading of `level` stars, the item written last being
// of level `before`.
void open_item(Writer& out, std::size_t before, int level) {
  const Opening& opening = openings[before][static_cast<std::size_t>(level)];
  out.reserve(sizeof opening.block);
  out.put_padded(opening.block, opening.size);
}

// Whether the line whose `stars` are followed by the run of words [words, words_end), in a
// text that ends at `end`, is a heading of that one run of plain text: the commonest line of
// an outline of short headings, which is told by its stars and that run and written at once
// (`append_plain_item`), where the recognizer reads any other.
bool plain_item(int stars, const char* words, const char* words_end, const char* end) noexcept {
  return stars <= deepest_item && words_end != words && (words_end == end || *words_end == '\n');
}

void append_plain_item(Writer& out, std::size_t before, int stars, const char* words,
                       const char* words_end) {
  open_item(out, before, stars);
  out.append_input({words, static_cast<std::size_t>(words_end - words)});
}

// The next line that begins with a star after the line whose LF is known to be at
// `known_lf`, or, where that is nullptr, is searched for from `within`, a byte of the line.
inline const char* after_line(const char* known_lf, const char* within, const char* begin,
                              const char* end) {
  const char* const lf = known_lf != nullptr ? known_lf : line_end(within, end);
  return lf != end ? next_star_line(lf + 1, begin, end) : nullptr;
}

// The LF that ends the line going on at `p`, where it lies within a few blocks, else
// nullptr: a long line is left to be read to its end once.
inline const char* lf_near(const char* p, const char* end) noexcept {
  constexpr std::ptrdiff_t near = 4 * block_size;
  return static_cast<const char*>(
      std::memchr(p, '\n', static_cast<std::size_t>(std::min(end - p, near))));
}

// The LF that ends the line going on at `words_end`, the end of its first words, where the
// line is not long, else nullptr. The vector build classifies a window from there, in which
// the rest of the line is read too.
template <typename Runs>
const char* lf_after(Runs& runs, const char* words_end, const char* end) noexcept {
  if constexpr (Runs::by_blocks) {
    if (end - words_end >= 2 * block_size) {
      runs.start_in(runs.block(words_end), words_end, 0, end);
      if (const char* const lf = runs.lf_seen()) return lf;
    }
  }
  return lf_near(words_end, end);
}

// What a line's first heading is, read on from the end of its first run of words.
enum class Content {
  item,      // content that ends the line: `parts` describes it
  none,      // content that ends before the line does: the line is no heading
  headings,  // content followed by another heading: the line is read again whole
};

// The content of the heading whose text begins at `words` and whose first run of words ends
// at `words_end`, in the line that ends at `lf`; `parts` describes it where it is an item.
template <typename Runs>
Content read_content(const Runs& runs, const char* words, const char* words_end, const char* lf,
                     ItemParts& parts) noexcept {
  const char* const stop = scan::content<true>(runs, words_end, lf, parts);
  if (stop == words) return Content::none;
  if (ends_line(stop, lf)) {
    parts.text = {words, static_cast<std::size_t>(stop - words)};
    return Content::item;
  }
  return *stop == '*' ? Content::headings : Content::none;
}

// Converts the line at `line`, which begins with a star, of the text [begin, end) into
// `out`, going on from `level`, the level of the item written last; returns the next line
// that begins with a star, or nullptr. `runs` has been started at the line.
template <typename Runs>
const char* convert_line(Runs& runs, const char* line, const char* begin, const char* end,
                         Writer& out, std::size_t& level) {
  // Where a short line ends is found apart from reading it, so that the next line's work
  // need not wait for this one's and the processor can overlap them.
  const char* const nearby_lf = runs.lf_seen();
  const int stars = scan::stars(line, end);
  const char* const words = line + stars;
  const char* const words_end = runs.template skip<word_char>(words, end);
  if (plain_item(stars, words, words_end, end)) {
    append_plain_item(out, level, stars, words, words_end);
    level = static_cast<std::size_t>(stars);
    // The next line found from the LF seen, not from the end of the words, which is the same
    // byte but further down a chain of dependent instructions.
    if (nearby_lf != nullptr) [[likely]] {
      return next_star_line(nearby_lf + 1, begin, end);
    }
    return words_end != end ? next_star_line(words_end + 1, begin, end) : nullptr;
  }
  // Four stars or more make no item, whatever follows: a heading of level four, or none.
  if (stars > deepest_item) return after_line(nearby_lf, words_end, begin, end);
  // Where the line is not long, the rest of its content is read on from the words' end, with
  // the LF for the line's end; only a line of several headings is read again whole.
  if (const char* const lf = nearby_lf != nullptr ? nearby_lf : lf_after(runs, words_end, end)) {
    ItemParts parts;
    const Content content = read_content(runs, words, words_end, lf, parts);
    if (content != Content::headings) {
      if (content == Content::item) {
        open_item(out, level, stars);
        append_item(out, parts);
        level = static_cast<std::size_t>(stars);
      }
      return next_star_line(lf + 1, begin, end);
    }
  }
  Heading first;
  const char* const stop = scan_headings(runs, line, end, first);
  const char* rest = stop != nullptr ? stop : line;
  if (stop != nullptr && ends_line(stop, end) && first.level <= deepest_item) {
    open_item(out, level, first.level);
    append_item(out, first.parts);
    level = static_cast<std::size_t>(first.level);
  }
  // A line the recognizer read to its end stopped at its LF, which is then at hand even
  // where the line was too long for its LF to be seen first; any other is searched.
  return after_line(rest != end && *rest == '\n' ? rest : nearby_lf, rest, begin, end);
}

// Whether `bits` has three bits set or more: without the processor's population count, which
// the processors the vector converter is built for need not have.
constexpr bool at_least_three(std::uint64_t bits) noexcept {
  bits &= bits - 1;
  bits &= bits - 1;
  return bits != 0;
}

// The index of the lowest bit set in `bits`, which is not zero. `std::countr_zero` must give
// 64 for zero, which takes a test on every call where the processor need not have a
// trailing-zero count (BMI1), as those the vector converter is built for need not.
inline int lowest_bit(std::uint64_t bits) noexcept {
  return __builtin_ctzll(bits);
}

// Where `write_plain_lines` stopped in a block: at byte `at`, the start of a line it left to
// `convert_line` or, if it wrote all its lines, of the line after them.
struct BlockStop {
  int at;
  bool line_left;
};

// Writes the items of the plain headings that begin and end in the block at `block`, whose
// first byte begins a line and which has another block after it, from its masks: each is told
// and written with a few operations on them. Stops at any other line that begins with a star.
inline BlockStop write_plain_lines(const LineMasks& masks, const char* block, Writer& out,
                                   std::size_t& level) {
  // Past the block's last LF (there is one).
  const int after = block_size - std::countl_zero(masks.lfs);
  // The star lines among the block's first line and those after its LFs, up to the last LF.
  std::uint64_t starts =
      (masks.lfs << 1 | 1) & masks.stars & ((std::uint64_t{2} << (after - 1)) - 1);
  out.reserve(block_room);
  for (; starts != 0; starts &= starts - 1) {
    const int at = lowest_bit(starts);
    // The line ends in the block with an LF, which ends its run of stars and its first run of
    // word-run characters.
    const int stars = lowest_bit(~(masks.stars >> at));
    const int words = at + stars;
    const int words_end = words + lowest_bit(masks.outside_words >> words);
    if (stars > deepest_item || words_end == words || (masks.lfs >> words_end & 1) == 0) {
      return {at, true};
    }
    const Opening& opening = openings[level][static_cast<std::size_t>(stars)];
    out.put_padded(opening.block, opening.size);
    // Most such headings are a word or two, which a block of sixteen bytes holds.
    const auto size = static_cast<std::size_t>(words_end - words);
    if (size <= 16) [[likely]] {
      out.put_padded<16>(block + words, size);
    } else {
      out.put_padded<block_size>(block + words, size);
    }
    level = static_cast<std::size_t>(stars);
  }
  return {after, false};
}

// Converts the whole lines of `text` into `out`, going on from `level`, the level of the item
// written last; returns the level of the item written last after them.
template <typename Runs>
std::size_t convert_lines(std::string_view text, Writer& writer, std::size_t level) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  Writer out = writer;
  Runs runs;
  for (const char* line = next_star_line(begin, begin, end); line != nullptr;) {
    if constexpr (Runs::by_blocks) {
      // Where a block holds several lines, its plain headings are written from its masks. A
      // block of fewer is taken a line at a time: where lines are that long, how many a block
      // holds varies from block to block, and a loop over them would be mispredicted.
      if (end - line >= 2 * block_size) {
        const LineMasks masks = runs.block(line);
        int at = 0;
        if (at_least_three(masks.lfs)) {
          const BlockStop stop = write_plain_lines(masks, line, out, level);
          if (!stop.line_left) {
            line = next_star_line(line + stop.at, begin, end);
            continue;
          }
          at = stop.at;
        }
        runs.start_in(masks, line, at, end);
        line += at;
      } else {
        runs.start(line, end);
      }
    } else {
      runs.start(line, end);
    }
    line = convert_line(runs, line, begin, end, out, level);
  }
  writer = out;
  return level;
}

using LineConverter = std::size_t (*)(std::string_view, Writer&, std::size_t);

// Flattened as the vector builds are: with its writer, its recognizer and its renderer in
// one function, the converter keeps what it works with in registers rather than passing it
// from call to call.
[[gnu::flatten]] std::size_t convert_lines_portable(std::string_view text, Writer& out,
                                                    std::size_t level) {
  return convert_lines<TableRuns>(text, out, level);
}

#ifdef TAMSEL_SSSE3
// The converter for processors with SSSE3, and for those with AVX2, with all they call built
// for them too.
[[gnu::target("ssse3"), gnu::flatten]] std::size_t convert_lines_ssse3(std::string_view text,
                                                                       Writer& out,
                                                                       std::size_t level) {
  return convert_lines<Ssse3Runs>(text, out, level);
}

[[gnu::target("avx2"), gnu::flatten]] std::size_t convert_lines_avx2(std::string_view text,
                                                                     Writer& out,
                                                                     std::size_t level) {
  return convert_lines<Avx2Runs>(text, out, level);
}
#endif

// The converter of each build.
LineConverter converter_of(Build build) noexcept {
  switch (build) {
#ifdef TAMSEL_SSSE3
    case Build::avx2:
      return convert_lines_avx2;
    case Build::ssse3:
      return convert_lines_ssse3;
#endif
    default:
      return convert_lines_portable;
  }
}

// The converter built for this processor.
LineConverter converter_here() noexcept {
  static const LineConverter here = converter_of(build_here());
  return here;
}

// Writes the fragment of `text` into `buffer` with `convert`: the list's opening, the items,
// the list's closing. Returns the size written.
std::size_t convert_whole(LineConverter convert, std::string_view text, Buffer& buffer) {
  Writer out(buffer, text.data() + text.size());
  out.append(list_open);
  convert(text, out, 0);
  out.append(list_close);
  return out.size();
}

// Where the words of a plain heading lie, and its stars.
struct PlainHeading {
  int stars;
  const char* words;
  const char* words_end;
};

// `text` as a single short heading of plain text, as a caller that converts a heading at a
// time passes, or nothing if it is any other text. Such a text is over before the
// converter's setup (its loop, its vector tables, the writer handed to it and back) would
// pay for itself, and that setup is most of the cost of converting it.
std::optional<PlainHeading> one_plain_heading(std::string_view text) noexcept {
  // Where the vector converter would read no more than a byte at a time either.
  constexpr std::size_t short_text = 16;
  if (text.size() >= short_text) return std::nullopt;
  const char* const end = text.data() + text.size();
  const int stars = scan::stars(text.data(), end);
  const char* const words = text.data() + stars;
  const char* const words_end = TableRuns{}.skip<word_char>(words, end);
  // A heading, whose words end the text, or the LF after them does.
  if (stars == 0 || !plain_item(stars, words, words_end, end) || end - words_end > 1) {
    return std::nullopt;
  }
  return PlainHeading{stars, words, words_end};
}

}  // namespace

Build build_here() noexcept {
#ifdef TAMSEL_SSSE3
  if (__builtin_cpu_supports("avx2")) return Build::avx2;
  if (__builtin_cpu_supports("ssse3")) return Build::ssse3;
#endif
  return Build::portable;
}

bool runs_here(Build build) noexcept {
  return build <= build_here();
}

std::size_t parse_file_as(Build build, std::string_view text, Buffer& buffer) {
  return convert_whole(converter_of(build), text, buffer);
}

std::size_t parse_short(std::string_view text, char (&out)[short_fragment_room]) noexcept {
  const std::optional<PlainHeading> heading = one_plain_heading(text);
  if (!heading) return 0;
  const Opening& opening = openings[0][static_cast<std::size_t>(heading->stars)];
  const auto words = static_cast<std::size_t>(heading->words_end - heading->words);
  char* at = out;
  std::memcpy(at, list_open.data(), list_open.size());
  at += list_open.size();
  std::memcpy(at, opening.block, sizeof opening.block);
  at += opening.size;
  std::memcpy(at, heading->words, words);
  at += words;
  std::memcpy(at, list_close.data(), list_close.size());
  at += list_close.size();
  return static_cast<std::size_t>(at - out);
}

std::size_t parse_file(std::string_view text, Buffer& buffer) {
  char fragment[short_fragment_room];
  if (const std::size_t size = parse_short(text, fragment)) {
    Writer out(buffer, nullptr);
    out.append({fragment, size});
    return out.size();
  }
  return convert_whole(converter_here(), text, buffer);
}

std::string parse_file(std::string_view text) {
  HeapBuffer buffer(likely_output_size(text.size()));
  const std::size_t size = parse_file(text, buffer);
  return std::string(buffer.data(), size);
}

template <typename Write>
void OutlineStream::resume(const char* input_end, Write&& write) {
  Writer writer(out_, input_end, held_, passed_on_);
  write(writer);
  held_ = writer.held();
  passed_on_ = writer.passed_on();
}

OutlineStream::OutlineStream(Buffer& out) : out_(out) {
  resume(nullptr, [](Writer& writer) { writer.append(list_open); });
}

void OutlineStream::add(std::string_view lines) {
  resume(lines.data() + lines.size(),
         [&](Writer& writer) { level_ = converter_here()(lines, writer, level_); });
}

std::size_t OutlineStream::finish() {
  resume(nullptr, [](Writer& writer) { writer.append(list_close); });
  const std::size_t kept = out_.drain(held_);
  passed_on_ += held_ - kept;
  held_ = kept;
  return held_;
}

}  // namespace tamsel
