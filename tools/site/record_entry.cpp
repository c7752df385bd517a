#include "record_entry.hpp"

#include <algorithm>
#include <cstring>

#include "base/interning.hpp"
#include "base/leb128.hpp"
#include "base/places.hpp"
#include "io/paths.hpp"

namespace tamsel::cli {
namespace {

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

}  // namespace

// The numbers as the layout above packs them: the devices of the link and the output against
// the input's (mostly one filesystem), the output's modification against the run's start
// (seconds after it).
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

namespace {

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

std::string_view EntryHead::output() const noexcept {
  const char* at = at_;
  return read_string(at);
}

InputPath EntryHead::input() const noexcept {
  const char* at = at_;
  const std::string_view output = read_string(at);
  return read_input(at, output);
}

std::string_view EntryHead::title() const noexcept {
  const char* at = at_;
  read_string(at);
  skip_input(at);
  return read_string(at);
}

FactsView EntryHead::facts() const noexcept {
  const char* at = at_;
  read_string(at);
  skip_input(at);
  read_string(at);
  return FactsView(at);
}

std::size_t EntryHead::size() const noexcept {
  return static_cast<std::size_t>(numbers_at(at_) - at_);
}

RecordedEntry::Numbers RecordedEntry::numbers() const noexcept {
  const char* at = numbers_at(data());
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
  return {data(), static_cast<std::size_t>(numbers().end - data())};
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

}  // namespace tamsel::cli
