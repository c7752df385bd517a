#include "record.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/limits.hpp"
#include "io/each_index.hpp"
#include "io/paths.hpp"
#include "base/interning.hpp"
#include "base/leb128.hpp"
#include "base/places.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view first_line = "tamsel-record 3";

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

constexpr std::size_t stamp_fields = 5;

// The output, the input, when it was read, three stamps, the title, the numbers of items and
// of lines that make none, and the digest; then a field for each link target ("L" and the
// target), and for each heading with tags, one with its words ("H") and one for each tag
// ("#").
constexpr std::size_t entry_fields = 7 + 3 * stamp_fields;
using Fields = std::array<std::string_view, entry_fields>;

Stamp stamp_from_fields(const Fields& fields, std::size_t first) {
  return {number_from<std::uint64_t>(fields[first]), number_from<std::uint64_t>(fields[first + 1]),
          number_from<std::uint64_t>(fields[first + 2]),
          number_from<std::int64_t>(fields[first + 3]),
          number_from<std::int64_t>(fields[first + 4])};
}

// A tab and the number, written in place: a record holds millions of them.
template <typename Number>
void append_field(std::string& out, Number number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out += '\t';
  out.append(digits, end);
}

void append_stamp(std::string& out, const Stamp& stamp) {
  for (const auto number : {stamp.device, stamp.inode, stamp.size}) append_field(out, number);
  append_field(out, stamp.modified_ns);
  append_field(out, stamp.changed_ns);
}

// An entry's line: the output, the input, when it was read, the stamps of the input, its
// link and the output, the title, the numbers, the digest, and the links and tags; added to
// `book`.
void parse_entry(std::string_view line, RecordBook& book) {
  // Cut at its tabs into fields kept in place, as the record may hold millions of lines.
  Fields fields;
  std::size_t found = 0;
  std::string_view rest;  // the fields after those every entry has
  for (std::size_t at = 0;; ++found) {
    const auto tab = line.find('\t', at);
    if (found == entry_fields) {
      rest = line.substr(at);
      break;
    }
    fields[found] = line.substr(at, tab == line.npos ? tab : tab - at);
    if (tab == line.npos) break;
    at = tab + 1;
  }
  if (found < entry_fields - 1) damaged("an entry has " + std::to_string(found + 1) + " fields");
  const std::string output = unescaped(fields[0]);
  if (!safe_output_path(output)) damaged("an entry names an output outside its folder");
  RecordEntry entry{unescaped(fields[1]),
                    number_from<std::int64_t>(fields[2]),
                    stamp_from_fields(fields, 3),
                    stamp_from_fields(fields, 3 + stamp_fields),
                    stamp_from_fields(fields, 3 + 2 * stamp_fields),
                    unescaped(fields[3 + 3 * stamp_fields]),
                    {},
                    0};
  NoteDraft facts;
  facts.items = number_from<std::size_t>(fields[4 + 3 * stamp_fields]);
  facts.dropped = number_from<std::size_t>(fields[5 + 3 * stamp_fields]);
  entry.digest = number_from<std::uint64_t>(fields[6 + 3 * stamp_fields]);
  if (invalid_utf8_at(entry.title)) damaged("a title is not UTF-8");
  for (bool more = found == entry_fields; more;) {
    const auto tab = rest.find('\t');
    const auto field = rest.substr(0, tab);
    more = tab != rest.npos;
    if (more) rest.remove_prefix(tab + 1);
    if (field.empty()) damaged("an entry has an empty field");
    std::string value = unescaped(field.substr(1));
    if (invalid_utf8_at(value)) damaged("a link or a tag is not UTF-8");
    if (field[0] == 'L') {
      facts.targets.push_back(std::move(value));
    } else if (field[0] == 'H') {
      facts.tagged.push_back({std::move(value), {}});
    } else if (field[0] == '#' && !facts.tagged.empty()) {
      facts.tagged.back().tags.push_back(std::move(value));
    } else {
      damaged("an entry has a field of no kind it may have");
    }
  }
  entry.facts = NoteFacts(facts);
  book.add(output, entry);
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

// An entry's input: 0 where it has none; else its folder's shared number (and 2), the
// number of bytes its name begins with that its output's name begins with too, and the
// rest of its name; or, where it is in no folder, 1 and the path whole.
void append_input(std::string& out, std::string_view output, std::string_view input) {
  if (input.empty()) return append_number(out, 0);
  const auto slash = input.rfind('/');
  if (slash == input.npos) {
    append_number(out, 1);
    return append_string(out, input);
  }
  append_number(out, std::uint64_t{interning::intern(input.substr(0, slash))} + 2);
  const std::string_view name = input.substr(slash + 1);
  const std::string_view like = name_of(output);
  const auto common = std::mismatch(name.begin(), name.end(), like.begin(), like.end()).first;
  append_number(out, static_cast<std::size_t>(common - name.begin()));
  append_string(out, name.substr(static_cast<std::size_t>(common - name.begin())));
}

// The input at `at`, of an entry for `output`; `at` is moved past it.
InputPath read_input(const char*& at, std::string_view output) noexcept {
  const std::uint64_t kind = read_number(at);
  if (kind == 0) return {};
  if (kind == 1) return InputPath(read_string(at));
  const std::string_view folder = interning::text_of(static_cast<std::uint32_t>(kind - 2));
  const std::string_view name = name_of(output).substr(0, read_number(at));
  return InputPath(folder, name, read_string(at));
}

std::int64_t difference(std::uint64_t a, std::uint64_t b) noexcept {
  return static_cast<std::int64_t>(a - b);
}

std::uint64_t sum(std::uint64_t a, std::int64_t b) noexcept {
  return a + static_cast<std::uint64_t>(b);
}

// A stamp, its device as the difference from `device` and its modification from `time`, and
// its change of status as the time since its modification: a file's status changes when its
// content does and seldom long after. (Differences are taken modulo 2^64, where any two
// numbers have one.)
void append_packed_stamp(std::string& out, const Stamp& stamp, std::uint64_t device,
                         std::int64_t time) {
  append_signed(out, difference(stamp.device, device));
  append_number(out, stamp.inode);
  append_number(out, stamp.size);
  append_signed(out, difference(static_cast<std::uint64_t>(stamp.modified_ns),
                                static_cast<std::uint64_t>(time)));
  append_signed(out, difference(static_cast<std::uint64_t>(stamp.changed_ns),
                                static_cast<std::uint64_t>(stamp.modified_ns)));
}

// The stamp at `at`, packed against `device` and `time`; `at` is moved past it.
Stamp read_stamp(const char*& at, std::uint64_t device, std::int64_t time) noexcept {
  Stamp stamp;
  stamp.device = sum(device, read_signed(at));
  stamp.inode = read_number(at);
  stamp.size = read_number(at);
  stamp.modified_ns =
      static_cast<std::int64_t>(sum(static_cast<std::uint64_t>(time), read_signed(at)));
  stamp.changed_ns = static_cast<std::int64_t>(
      sum(static_cast<std::uint64_t>(stamp.modified_ns), read_signed(at)));
  return stamp;
}

// An entry's numbers: when it was read (the run's start, by its shared number), the
// stamps of its input, of its link (0 where it is none; or 1 and the stamp) and of its
// output, with the devices of the last two against the input's (mostly one filesystem) and
// the output's modification against the run's start (seconds after it), and its digest, in
// eight bytes.
void append_numbers(std::string& out, const RecordEntry& entry) {
  char time[8];
  for (std::size_t i = 0; i < 8; ++i) {
    time[i] = static_cast<char>(static_cast<std::uint64_t>(entry.read_ns) >> (8 * i));
  }
  append_number(out, interning::intern({time, 8}));
  const std::uint64_t device = entry.input_stamp.device;
  append_packed_stamp(out, entry.input_stamp, 0, 0);
  if (entry.link_stamp == Stamp{}) {
    append_number(out, 0);
  } else {
    append_number(out, 1);
    append_packed_stamp(out, entry.link_stamp, device, 0);
  }
  append_packed_stamp(out, entry.output_stamp, device, entry.read_ns);
  for (std::size_t i = 0; i < 8; ++i) out += static_cast<char>(entry.digest >> (8 * i));
}

// Moves `at` past the input there.
void skip_input(const char*& at) noexcept {
  const std::uint64_t kind = read_number(at);
  if (kind >= 2) read_number(at);
  if (kind >= 1) read_string(at);
}

// Where the numbers of the entry at `at` begin: after its output, input, title and facts.
const char* numbers_at(const char* at) noexcept {
  read_string(at);
  skip_input(at);
  read_string(at);
  return at + FactsView(at).bytes().size();
}

}  // namespace

// An entry's bytes: its output, input and title, its facts, and then its numbers, when it
// was read, its three stamps and its digest.
std::string_view RecordedEntry::output() const noexcept {
  const char* at = at_;
  return read_string(at);
}

InputPath RecordedEntry::input() const noexcept {
  const char* at = at_;
  const std::string_view output = read_string(at);
  return read_input(at, output);
}

std::string_view RecordedEntry::title() const noexcept {
  const char* at = at_;
  read_string(at);
  skip_input(at);
  return read_string(at);
}

FactsView RecordedEntry::facts() const noexcept {
  const char* at = at_;
  read_string(at);
  skip_input(at);
  read_string(at);
  return FactsView(at);
}

RecordedEntry::Numbers RecordedEntry::numbers() const noexcept {
  const char* at = numbers_at(at_);
  Numbers numbers{};
  numbers.read_ns = static_cast<std::int64_t>(little_endian_word(
      interning::text_of(static_cast<std::uint32_t>(read_number(at))).data(), 8));
  numbers.input_stamp = read_stamp(at, 0, 0);
  const std::uint64_t device = numbers.input_stamp.device;
  if (read_number(at) != 0) numbers.link_stamp = read_stamp(at, device, 0);
  numbers.output_stamp = read_stamp(at, device, numbers.read_ns);
  numbers.digest = little_endian_word(at, 8);
  numbers.end = at + 8;
  return numbers;
}

std::string_view RecordedEntry::bytes() const noexcept {
  return {at_, static_cast<std::size_t>(numbers().end - at_)};
}

RecordEntry RecordedEntry::unpacked() const {
  const Numbers n = numbers();
  return {input().str(),        n.read_ns,          n.input_stamp, n.link_stamp, n.output_stamp,
          std::string(title()), NoteFacts(facts()), n.digest};
}

void append_entry_head(std::string& out, std::string_view output, std::string_view input,
                       std::string_view title, FactsView facts) {
  append_string(out, output);
  append_input(out, output, input);
  append_string(out, title);
  out += facts.bytes();
}

std::size_t InputPath::size() const noexcept {
  std::size_t size = 0;
  for (const std::string_view part : parts_) size += part.size();
  return size;
}

std::string InputPath::str() const {
  std::string path;
  path.reserve(size());
  for (const std::string_view part : parts_) path += part;
  return path;
}

std::string InputPath::folder() const {
  if (parts_[1].empty()) return folder_of(parts_[0]);  // whole
  return parts_[0].empty() ? "/" : std::string(parts_[0]);
}

bool operator==(const InputPath& a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (const std::string_view part : a.parts_) {
    if (!b.starts_with(part)) return false;
    b.remove_prefix(part.size());
  }
  return true;
}

bool operator==(const InputPath& a, const InputPath& b) noexcept {
  if (a.size() != b.size()) return false;
  // Part by part of `a`, against the bytes of `b`'s parts from its `i`th, `at` bytes in.
  std::size_t i = 0;
  std::size_t at = 0;
  for (std::string_view part : a.parts_) {
    while (!part.empty()) {
      for (; at == b.parts_[i].size(); at = 0) ++i;
      const std::size_t bytes = std::min(part.size(), b.parts_[i].size() - at);
      if (part.substr(0, bytes) != b.parts_[i].substr(at, bytes)) return false;
      part.remove_prefix(bytes);
      at += bytes;
    }
  }
  return true;
}

std::size_t hash_key(const InputPath& path) noexcept {
  StringHash hash;
  for (const std::string_view part : path.parts()) hash.add(part);
  return hash.value();
}

void RecordBook::add(std::string_view output, const RecordEntry& entry) {
  packing_.clear();
  append_entry_head(packing_, output, entry.input, entry.title, entry.facts.view());
  append_numbers(packing_, entry);
  entries_.emplace_back(keep(packing_));
}

bool RecordBook::add_in_place(char* at, std::string_view output, const RecordEntry& entry) {
  const RecordedEntry head(at);
  if (head.output() != output || !(head.input() == entry.input) || head.title() != entry.title ||
      head.facts() != entry.facts.view()) {
    return false;
  }
  packing_.clear();
  append_numbers(packing_, entry);
  if (packing_.size() > numbers_room) return false;
  std::memcpy(at + (numbers_at(at) - at), packing_.data(), packing_.size());
  entries_.emplace_back(at);
  return true;
}

const char* RecordBook::keep(std::string_view bytes) {
  char* const at = blocks_.take(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  return at;
}

void RecordBook::copy(const RecordBook& other) {
  for (const RecordedEntry entry : other.entries_) entries_.emplace_back(keep(entry.bytes()));
}

void RecordBook::add(RecordBook&& other) {
  entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
  blocks_.adopt(std::move(other.blocks_));
  other = RecordBook();
}

bool RecordBook::seal() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](RecordedEntry a, RecordedEntry b) { return a.output() < b.output(); });
  // Of a run of entries for one output, the last.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i + 1 < entries_.size() && entries_[i + 1].output() == entries_[i].output()) continue;
    entries_[kept++] = entries_[i];
  }
  const bool twice = kept != entries_.size();
  entries_.resize(kept);
  return twice;
}

RecordedEntry RecordBook::find(std::string_view output) const {
  const auto at = std::lower_bound(
      entries_.begin(), entries_.end(), output,
      [](RecordedEntry entry, std::string_view name) { return entry.output() < name; });
  return at != entries_.end() && at->output() == output ? *at : RecordedEntry();
}

bool safe_output_path(std::string_view output) {
  if (output.empty() || output.front() == '/' || !output.ends_with(".html")) return false;
  if (output.find('\0') != std::string_view::npos) return false;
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
    append_escaped(out, entry.output());
    out += '\t';
    const InputPath input = entry.input();
    for (const std::string_view part : input.parts()) append_escaped(out, part);
    const RecordedEntry::Numbers numbers = entry.numbers();
    append_field(out, numbers.read_ns);
    for (const auto& stamp : {numbers.input_stamp, numbers.link_stamp, numbers.output_stamp}) {
      append_stamp(out, stamp);
    }
    out += '\t';
    append_escaped(out, entry.title());
    const FactsView facts = entry.facts();
    append_field(out, facts.items());
    append_field(out, facts.dropped());
    append_field(out, numbers.digest);
    for (const std::string_view target : facts.targets()) {
      out += "\tL";
      append_escaped(out, target);
    }
    for (const FactsView::Tagged& heading : facts.tagged()) {
      out += "\tH";
      append_escaped(out, heading.text);
      for (const std::string_view tag : heading.tags) {
        out += "\t#";
        append_escaped(out, tag);
      }
    }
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

Stamp link_stamp_of(const std::string& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
  return stamp_from(info);
}

namespace {

// Whether the absolute `path` has no empty, "." or ".." part to take out.
bool normal(std::string_view path) {
  for (std::size_t at = 1; at <= path.size();) {
    const auto end = std::min(path.find('/', at), path.size());
    const auto part = path.substr(at, end - at);
    if ((part.empty() && end != path.size()) || part == "." || part == "..") return false;
    at = end + 1;
  }
  return path.size() == 1 || !path.ends_with('/');
}

}  // namespace

std::string absolute_path(const std::string& path) {
  std::string whole = path;
  if (!path.starts_with('/')) {
    // tamsel never changes its working folder, so it is asked for once.
    static const std::pair<std::string, int> folder = [] {
      std::string cwd(PATH_MAX, '\0');
      if (::getcwd(cwd.data(), cwd.size()) == nullptr) return std::pair(std::string(), errno);
      cwd.resize(cwd.find('\0'));
      return std::pair(cwd, 0);
    }();
    if (folder.second != 0) {
      throw FileError(std::string("the working folder: ") + std::strerror(folder.second));
    }
    whole = (folder.first == "/" ? "" : folder.first) + '/' + path;
  }
  // Most paths are normal already: those a walk of a folder named plainly gives.
  if (normal(whole)) return whole;
  std::string out = std::filesystem::path(whole).lexically_normal().string();
  if (out.size() > 1 && out.ends_with('/')) out.pop_back();
  return out;
}

}  // namespace tamsel::cli
