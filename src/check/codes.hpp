// The codes of what `tamsel --check` finds, each with its kind and meaning, and a finding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsel {

// The kinds of finding. Each has a code that stays the same from release to release, so
// that a repository's settings can name the ones it keeps, as linters' codes are named.
enum class Code : std::uint8_t {
  rejected,      // a heading the grammar rejects
  level_four,    // a heading of level four, which makes no item
  five_stars,    // five or more stars
  text_star,     // stars that no space follows, on a line the grammar rejects: Org's text
  no_space,      // an item whose stars no space follows, which Org reads as text
  no_note,       // a link to a note that is not there, which the caller's `ItemCheck` finds
  no_id,         // a link to an ID that no note holds
  twice_id,      // an ID that another drawer holds too
  no_file,       // a link to a file that is not there
  unserved,      // a link by a scheme that a site of pages cannot serve
  unused_quiet,  // a suppression that silences nothing
  bad_quiet,     // a suppression that cannot be read
};

struct CodeFacts {
  Code code;
  std::string_view name;  // "E101"
  bool warning;
  std::string_view meaning;
};

inline constexpr std::array<CodeFacts, 12> all_codes{{
    {Code::rejected, "E101", false,
     "a heading the grammar rejects: a character or mark it does not allow"},
    {Code::level_four, "E102", false, "a heading of level four, which makes no item"},
    {Code::five_stars, "E103", false, "five or more stars, which make no heading"},
    {Code::text_star, "E104", false,
     "stars with no space after them, on a line the grammar rejects (Org reads it as text, "
     "such as *bold* words)"},
    {Code::no_space, "W201", true,
     "an item whose stars no space follows (Org reads the line as text)"},
    {Code::no_note, "W301", true, "a link to a note that does not exist"},
    {Code::no_id, "W302", true,
     "a link to an ID that no note holds (checked where the run names a folder of notes)"},
    {Code::twice_id, "W303", true, "an ID that another property drawer holds too"},
    {Code::no_file, "W304", true, "a link to a file that does not exist"},
    {Code::unserved, "W305", true,
     "a link by a scheme that a site of pages cannot serve (git:, elisp:, shell:...)"},
    {Code::unused_quiet, "W401", true,
     "a suppression that silences nothing (no such finding on the next line, or in the file)"},
    {Code::bad_quiet, "W402", true,
     "a suppression that names no code, or a code that does not exist"},
}};

constexpr const CodeFacts& facts_of(Code code) noexcept {
  return all_codes[static_cast<std::size_t>(code)];
}

// A set of codes.
class Codes {
 public:
  static constexpr Codes all() noexcept { return Codes((1u << all_codes.size()) - 1); }
  constexpr Codes() noexcept = default;

  // The codes `name` stands for: the code itself ("E102"), or every code it begins
  // ("E1", "W"); none when it stands for no code.
  static Codes named(std::string_view name) noexcept;

  constexpr bool has(Code code) const noexcept {
    return (bits_ >> static_cast<unsigned>(code)) & 1u;
  }
  constexpr bool empty() const noexcept { return bits_ == 0; }
  constexpr bool meets(Codes other) const noexcept { return (bits_ & other.bits_) != 0; }
  static constexpr Codes of(Code code) noexcept { return Codes(1u << static_cast<unsigned>(code)); }
  constexpr Codes operator|(Codes other) const noexcept { return Codes(bits_ | other.bits_); }
  constexpr Codes without(Codes other) const noexcept { return Codes(bits_ & ~other.bits_); }
  constexpr bool operator==(const Codes&) const noexcept = default;

 private:
  constexpr explicit Codes(unsigned bits) noexcept : bits_(bits) {}
  unsigned bits_ = 0;
};

// The findings of each code, by the code's place in `all_codes`.
using CodeCounts = std::array<std::size_t, all_codes.size()>;

// Of `counts`, the warnings, or (`warnings` false) the findings of headings that make no item.
constexpr std::size_t count_of_kind(const CodeCounts& counts, bool warnings) noexcept {
  std::size_t count = 0;
  for (const CodeFacts& facts : all_codes) {
    if (facts.warning == warnings) count += counts[static_cast<std::size_t>(facts.code)];
  }
  return count;
}

// What a line is reported for: its kind, where, counted in characters from 1 (and where it
// ends, just past its last character, where that is known; 0 where not), and why.
struct Finding {
  Code code;
  std::size_t column;
  std::string reason;  // "warning: ..." for a warning
  std::size_t end_column = 0;
};

}  // namespace tamsel
