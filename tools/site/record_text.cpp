#include "record_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/limits.hpp"
#include "io/each_index.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view first_line = "tamsel-record 5";

[[noreturn]] void damaged(const std::string& why) {
  throw std::runtime_error(why);
}

// Fields are separated by tabs and entries by LFs, so those, and the backslash that
// escapes them, are escaped within a field.
void append_escaped(std::string& out, std::string_view field) {
  for (const char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
}

std::string unescaped(std::string_view field) {
  if (field.find('\\') == std::string_view::npos) return std::string(field);
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    const char next = i + 1 < field.size() ? field[++i] : '\0';
    if (next == '\\') {
      out += '\\';
    } else if (next == 't') {
      out += '\t';
    } else if (next == 'n') {
      out += '\n';
    } else {
      damaged("a field holds a stray backslash");
    }
  }
  return out;
}

template <typename Number>
Number number_from(std::string_view field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
    damaged("a number is not one");
  }
  return value;
}

// A line "NAME VALUE" of the record's head.
std::string_view head_value(std::string_view line, std::string_view name) {
  if (!line.starts_with(name) || line.size() == name.size() || line[name.size()] != ' ') {
    damaged("its head has no " + std::string(name));
  }
  return line.substr(name.size() + 1);
}

// The number in decimal, written in place: a record holds millions of them.
template <typename Number>
void append_decimal(std::string& out, Number number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

// An entry as it is written, and as it is read back.
struct Written {
  RecordedEntry entry;
  RecordedEntry::Numbers numbers;
  FactsView facts;
};
struct Read {
  std::string output;
  RecordEntry entry;
  NoteDraft facts;
};

using Columns = std::span<const std::string_view>;

// A stamp in five columns: device, inode, size, modification and change time (ns).
void write_stamp(std::string& out, const Stamp& stamp) {
  for (const auto number : {stamp.device, stamp.inode, stamp.size}) {
    append_decimal(out, number);
    out += '\t';
  }
  append_decimal(out, stamp.modified_ns);
  out += '\t';
  append_decimal(out, stamp.changed_ns);
}

Stamp read_stamp(Columns columns) {
  return {number_from<std::uint64_t>(columns[0]), number_from<std::uint64_t>(columns[1]),
          number_from<std::uint64_t>(columns[2]), number_from<std::int64_t>(columns[3]),
          number_from<std::int64_t>(columns[4])};
}

// A field of an entry's line: its name (as docs/record-format.md has it), the columns it
// takes, and how it is written (its columns separated by tabs) and read back. Every entry
// has these, in this order, separated by tabs; its links and tags follow them (see
// `write_lists`).
struct Field {
  std::string_view name;
  std::size_t columns;
  void (*write)(std::string& out, const Written& entry);
  void (*read)(Columns columns, Read& into);
};

constexpr Field entry_fields[] = {
    {"output", 1, [](std::string& out, const Written& e) { append_escaped(out, e.entry.output()); },
     [](Columns c, Read& into) {
       into.output = unescaped(c[0]);
       if (!safe_output_path(into.output, true)) {
         damaged("an entry names an output outside its folder");
       }
     }},
    {"input", 1,
     [](std::string& out, const Written& e) {
       const InputPath input = e.entry.input();
       for (const std::string_view part : input.parts()) append_escaped(out, part);
     },
     [](Columns c, Read& into) { into.entry.input = unescaped(c[0]); }},
    {"read", 1, [](std::string& out, const Written& e) { append_decimal(out, e.numbers.read_ns); },
     [](Columns c, Read& into) { into.entry.read_ns = number_from<std::int64_t>(c[0]); }},
    {"input stamp", 5,
     [](std::string& out, const Written& e) { write_stamp(out, e.numbers.input_stamp); },
     [](Columns c, Read& into) { into.entry.input_stamp = read_stamp(c); }},
    {"link stamp", 5,
     [](std::string& out, const Written& e) { write_stamp(out, e.numbers.link_stamp); },
     [](Columns c, Read& into) { into.entry.link_stamp = read_stamp(c); }},
    {"output stamp", 5,
     [](std::string& out, const Written& e) { write_stamp(out, e.numbers.output_stamp); },
     [](Columns c, Read& into) { into.entry.output_stamp = read_stamp(c); }},
    {"title", 1, [](std::string& out, const Written& e) { append_escaped(out, e.entry.title()); },
     [](Columns c, Read& into) {
       into.entry.title = unescaped(c[0]);
       if (invalid_utf8_at(into.entry.title)) damaged("a title is not UTF-8");
     }},
    {"items", 1, [](std::string& out, const Written& e) { append_decimal(out, e.facts.items()); },
     [](Columns c, Read& into) { into.facts.items = number_from<std::size_t>(c[0]); }},
    {"dropped", 1,
     [](std::string& out, const Written& e) { append_decimal(out, e.facts.dropped()); },
     [](Columns c, Read& into) { into.facts.dropped = number_from<std::size_t>(c[0]); }},
    {"flags", 1,
     [](std::string& out, const Written& e) {
       append_decimal(out, (e.facts.unpublished() ? 1 : 0) | (e.facts.copied() ? 2 : 0));
     },
     [](Columns c, Read& into) {
       const auto flags = number_from<unsigned>(c[0]);
       if (flags > 3) damaged("an entry has flags of no meaning");
       into.facts.unpublished = (flags & 1) != 0;
       into.facts.copied = (flags & 2) != 0;
     }},
    {"date", 1,
     [](std::string& out, const Written& e) {
       const auto date = e.facts.date();
       append_decimal(out, date ? *date + 1 : 0);
     },
     [](Columns c, Read& into) {
       const auto date = number_from<std::int64_t>(c[0]);
       if (date < 0) damaged("an entry has a date of no meaning");
       if (date != 0) into.facts.date = date - 1;
     }},
    {"changed", 1,
     [](std::string& out, const Written& e) { append_decimal(out, e.facts.changed()); },
     [](Columns c, Read& into) { into.facts.changed = number_from<std::int64_t>(c[0]); }},
    {"content", 1,
     [](std::string& out, const Written& e) { append_decimal(out, e.facts.content()); },
     [](Columns c, Read& into) { into.facts.content = number_from<std::uint64_t>(c[0]); }},
    {"digest", 1, [](std::string& out, const Written& e) { append_decimal(out, e.numbers.digest); },
     [](Columns c, Read& into) { into.entry.digest = number_from<std::uint64_t>(c[0]); }},
};

constexpr std::size_t fixed_columns = [] {
  std::size_t columns = 0;
  for (const Field& field : entry_fields) columns += field.columns;
  return columns;
}();

// After the fixed fields, a field of one column for each link target of an item ("L" and
// the target), for each heading with tags, one with its words ("H") and one for each tag
// ("#"), for each link target of another line, one ("B"), for each ID, one ("I"), and for
// each heading that became an item, one with its words ("W").
void write_list(std::string& out, char kind, PackedStrings values) {
  for (const std::string_view value : values) {
    out += '\t';
    out += kind;
    append_escaped(out, value);
  }
}

void write_lists(std::string& out, FactsView facts) {
  write_list(out, 'L', facts.targets());
  for (const FactsView::Tagged& heading : facts.tagged()) {
    out += "\tH";
    append_escaped(out, heading.text);
    write_list(out, '#', heading.tags);
  }
  write_list(out, 'B', facts.body());
  write_list(out, 'I', facts.ids());
  write_list(out, 'W', facts.headings());
}

void read_list_field(std::string_view field, NoteDraft& facts) {
  if (field.empty()) damaged("an entry has an empty field");
  std::string value = unescaped(field.substr(1));
  if (invalid_utf8_at(value)) damaged("a link or a tag is not UTF-8");
  if (field[0] == 'L') {
    facts.targets.push_back(std::move(value));
  } else if (field[0] == 'B') {
    facts.body.push_back(std::move(value));
  } else if (field[0] == 'I') {
    facts.ids.push_back(std::move(value));
  } else if (field[0] == 'W') {
    facts.headings.push_back(std::move(value));
  } else if (field[0] == 'H') {
    facts.tagged.push_back({std::move(value), {}});
  } else if (field[0] == '#' && !facts.tagged.empty()) {
    facts.tagged.back().tags.push_back(std::move(value));
  } else {
    damaged("an entry has a field of no kind it may have");
  }
}

// An entry's line, added to `book`.
void parse_entry(std::string_view line, RecordBook& book) {
  // Cut at its tabs into columns kept in place, as the record may hold millions of lines.
  std::array<std::string_view, fixed_columns> columns;
  std::size_t found = 0;
  std::string_view rest;  // the list fields after the fixed ones
  for (std::size_t at = 0;; ++found) {
    const auto tab = line.find('\t', at);
    if (found == fixed_columns) {
      rest = line.substr(at);
      break;
    }
    columns[found] = line.substr(at, tab == line.npos ? tab : tab - at);
    if (tab == line.npos) break;
    at = tab + 1;
  }
  if (found < fixed_columns - 1) damaged("an entry has " + std::to_string(found + 1) + " fields");
  Read read;
  std::size_t first = 0;
  for (const Field& field : entry_fields) {
    field.read(Columns(columns).subspan(first, field.columns), read);
    first += field.columns;
  }
  for (bool more = found == fixed_columns; more;) {
    const auto tab = rest.find('\t');
    more = tab != rest.npos;
    read_list_field(rest.substr(0, tab), read.facts);
    if (more) rest.remove_prefix(tab + 1);
  }
  // A page ends as pages do; a file copied may end as it will, but for its input's name.
  if (!read.facts.copied && !safe_output_path(read.output)) {
    damaged("an entry names an output outside its folder");
  }
  if (read.facts.copied) {
    const std::string_view input = read.entry.input;
    if (input.empty() || !read.output.ends_with(input.substr(input.rfind('/') + 1))) {
      damaged("an entry names a file copied from elsewhere");
    }
  }
  read.entry.facts = NoteFacts(read.facts);
  book.add(read.output, read.entry);
}

// The lines of `text` from its first, a run of whole lines, each ended by an LF.
std::string_view first_of(std::string_view& text) {
  const auto lf = text.find('\n');
  const auto line = text.substr(0, lf);
  text.remove_prefix(lf + 1);
  return line;
}

// Reads the head of the record, its first two lines, from `text`, which holds them whole.
void parse_head(std::string_view& text, Record& record) {
  if (first_of(text) != first_line) damaged("it is not a record of this tamsel");
  record.settings = unescaped(head_value(first_of(text), "settings"));
}

// Adds the entries of `text`, whole lines, to the record's, a part of them on each of `jobs`
// threads: a record may hold millions.
void parse_entries(std::string_view text, unsigned jobs, Record& record) {
  std::vector<std::string_view> parts;
  // Parts of a quarter of a megabyte at least: a thread costs more than parsing a small
  // record.
  const std::size_t part =
      std::max<std::size_t>(text.size() / (std::size_t{jobs} * 2 + 1), std::size_t{256} << 10);
  while (!text.empty()) {
    const auto end = text.size() <= part ? text.size() : text.find('\n', part) + 1;
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  // Each part's entries go into a book of their own, whose bytes the record's then takes
  // over: an entry is packed once, where it stays.
  std::vector<RecordBook> entries(parts.size());
  std::vector<std::string> errors(parts.size());
  for_each_index(
      parts.size(), jobs,
      [&](std::size_t i) {
        try {
          for (std::string_view lines = parts[i]; !lines.empty();) {
            parse_entry(first_of(lines), entries[i]);
          }
        } catch (const std::runtime_error& e) {
          errors[i] = e.what();
        } catch (const std::bad_alloc&) {
          errors[i] = "it does not fit in memory";
        }
      },
      1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!errors[i].empty()) damaged(errors[i]);
    // Copied into the record's blocks, filled one after another: a part's last block is
    // mostly empty.
    record.entries.copy(entries[i]);
    entries[i] = {};
  }
}

}  // namespace

bool safe_output_path(std::string_view output, bool any_ending) {
  if (output.empty() || output.front() == '/' || output.find('\0') != std::string_view::npos) {
    return false;
  }
  if (!any_ending &&
      std::none_of(std::begin(recorded_endings), std::end(recorded_endings),
                   [&](std::string_view ending) { return output.ends_with(ending); })) {
    return false;
  }
  for (const auto part : split_at(output, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

std::optional<Record> read_record(const std::string& folder, unsigned jobs, std::size_t block) {
  const std::string path = folder + '/' + std::string(record_name);
  std::optional<RegularFile> file;
  try {
    file = open_regular(path, path, limits::largest_record);
  } catch (const FileError& e) {
    damaged(e.what());
  }
  if (!file) return std::nullopt;
  // Read a block at a time, and the whole lines of each parsed before the next is read: the
  // text of a record of millions of entries is never held whole. A small record is read in
  // one block of its size (and a byte, to see it end).
  block = std::min(block, file->size + 1);
  Record record;
  bool head = false;
  std::string text;
  std::size_t total = 0;
  for (;;) {
    // What is kept of the last block, a line cut short, is read on from: the buffer stays a
    // block long unless a line is longer than half of one.
    const std::size_t kept = text.size();
    const std::size_t room = std::max(block, 2 * kept) - kept;
    text.resize(kept + room);
    std::size_t got = 0;
    try {
      got = read_some(file->fd.get(), text.data() + kept, room, path);
    } catch (const FileError& e) {
      damaged(e.what());
    }
    text.resize(kept + got);
    total += got;
    if (total > limits::largest_record)
      damaged("it is larger than " + std::to_string(limits::largest_record) + " bytes");
    std::string_view lines(text);
    lines = lines.substr(0, lines.rfind('\n') + 1);  // nothing where no line is whole
    const std::size_t whole = lines.size();
    if (!head) {
      if (const auto lf = lines.find('\n'); lf != lines.npos && lines.substr(0, lf) != first_line) {
        damaged("it is not a record of this tamsel");
      }
      if (std::count(lines.begin(), lines.end(), '\n') < 2) {
        if (got == 0) damaged("it is cut short");
        continue;
      }
      parse_head(lines, record);
      head = true;
    }
    parse_entries(lines, jobs, record);
    text.erase(0, whole);
    if (got == 0) {
      if (!text.empty()) damaged("it is cut short");
      if (record.entries.seal()) damaged("an output is named twice");
      return record;
    }
  }
}

Record record_from_text(std::string_view text) {
  Record record;
  if (std::count(text.begin(), text.end(), '\n') < 2 || !text.ends_with('\n')) {
    damaged("it is cut short");
  }
  parse_head(text, record);
  parse_entries(text, 1, record);
  if (record.entries.seal()) damaged("an output is named twice");
  return record;
}

void write_record_text(std::string_view settings, const RecordBook& entries, Sink& to) {
  // Passed on a block at a time: the text of a record of millions of entries is never held
  // whole.
  constexpr std::size_t block = std::size_t{1} << 20;
  std::string out(first_line);
  out.reserve(block + 4096);
  out += "\nsettings ";
  append_escaped(out, settings);
  out += '\n';
  for (const RecordedEntry entry : entries) {
    if (out.size() >= block) {
      to.write(out);
      out.clear();
    }
    const Written written{entry, entry.numbers(), entry.facts()};
    for (const Field& field : entry_fields) {
      if (&field != entry_fields) out += '\t';
      field.write(out, written);
    }
    write_lists(out, written.facts);
    out += '\n';
  }
  to.write(out);
}

std::string record_text(const Record& record) {
  struct Text final : Sink {
    std::string text;
    void write(std::string_view bytes) override { text += bytes; }
  } text;
  write_record_text(record.settings, record.entries, text);
  return std::move(text.text);
}

}  // namespace tamsel::cli
