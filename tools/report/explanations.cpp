/*
 * Joins two tables that share one order: `all_codes` gives a code's name, severity and meaning,
 * and the table here adds an example and a remedy. One function assembles these into the help text
 * for a code, and the other turns a typed name back into the code that the first one takes.
 */
#include "explanations.hpp"

#include <array>

namespace tamsel::cli {
namespace {

// Of each code in the order of `all_codes`: an example line, and how to mend it.
struct Told {
  std::string_view example;
  std::string_view mend;
};

// A new code needs its entry at the same position here. The size comes from `all_codes`, so an
// entry too many does not compile, but one too few does and leaves the last code with empty texts.
constexpr std::array<Told, all_codes.size()> told{{
    {"* Plans <draft>",
     "Write the heading without the mark the grammar rejects, or make it text "
     "by putting a character other than a star first."},
    {"**** A fourth level",
     "Only headings of level one to three make items: move it up a level, or make it text."},
    {"***** Five stars", "Use one to three stars; five or more make no heading at all."},
    {"*bold* words",
     "Org reads the line as text, not a heading: put a space after the stars "
     "to make it a heading, or start the line with something else."},
    {"*Note this",
     "Put a space after the stars: Org itself reads the line as text, though "
     "tamsel makes it an item."},
    {"* See [[file:plans.org][the plans]]",
     "Create the note, or mend the link's path (it is relative to the note's folder)."},
    {"* See [[id:6f1c...][the plans]]",
     "Give the note the ID in a property drawer (:ID: 6f1c...), or mend the link."},
    {":ID: 6f1c... (in two drawers)",
     "Give one of the drawers a new ID: a link by ID leads "
     "to the first of them in path order."},
    {"* The [[file:chart.png][chart]]", "Put the file there, or mend the link's path."},
    {"* Run [[shell:make][make]]",
     "A page cannot run Org's own links: link to a web address, or leave the link out of "
     "the published notes."},
    {"# tamsel: ignore E102 (above a heading that makes an item)",
     "Remove the suppression (tamsel --check --fix does, and an editor's quick fix), or move "
     "it above the line it is meant for."},
    {"# tamsel: ignore E999", "Name codes that exist (tamsel --list-codes)."},
}};

}  // namespace

std::string explanation(Code code) {
  const CodeFacts& facts = facts_of(code);
  // The code's numeric value is the index, so the enumerators must count from zero in the order of
  // `all_codes`.
  const Told& about = told[static_cast<std::size_t>(code)];
  std::string out(facts.name);
  out += facts.warning ? " (warning): " : " (error): ";
  out += facts.meaning;
  // The full stop is added here, so a meaning is stored without one, while `mend` brings its own.
  out += ".\n\nFor example:\n    ";
  out += about.example;
  out += "\n\n";
  out += about.mend;
  out += "\n\nTo silence it for the heading below: # tamsel: ignore ";
  out += facts.name;
  out += "\nFor the whole file: #+TAMSEL_IGNORE: ";
  out += facts.name;
  out +=
      "\nFor files of a repository: ignore or per-file-ignores in the [check] table of "
      ".tamsel.toml.\n";
  return out;
}

std::optional<Code> code_named(std::string_view name) noexcept {
  for (const CodeFacts& facts : all_codes) {
    // Equal lengths keep `facts.name[i]` in range below, and stop a mere prefix such as "E10" from
    // matching "E102".
    if (name.size() != facts.name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      // Only ASCII letters of the typed name are raised: 'e' (101) becomes 'E' (69), and digits
      // stay. The table's names are compared as they stand, so they must be in upper case.
      const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
      same = same && c == facts.name[i];
    }
    if (same) return facts.code;
  }
  return std::nullopt;
}

}  // namespace tamsel::cli
