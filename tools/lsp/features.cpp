// What the server answers of an open note: its findings, its outline, where its links and
// tags lead, what may be typed after "[[" or "#", and what a link or a finding is.
#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include "convert/convert.hpp"
#include "io/paths.hpp"
#include "org_places.hpp"
#include "report/explanations.hpp"
#include "server.hpp"
#include "site/links.hpp"
#include "site/tree_checks.hpp"
#include "text.hpp"

namespace tamsel::cli::lsp {
namespace {

using nlohmann::json;

// Of the notes or tags a completion offers, at most: the client asks again as more is typed.
constexpr std::size_t most_items = 100;
// The headings a hover on a link shows of its note.
constexpr std::size_t hover_headings = 8;

}  // namespace

// Checks the note as it stands in the editor. Text that is not UTF-8, settings that cannot be read
// and a failed check each end the work early with one error in place of findings. Otherwise the
// findings, which count lines and columns from 1 and columns in characters, are turned into ranges
// that count from 0.
json Server::diagnostics(const Document& document) {
  json found = json::array();
  // `from` and `to` are bytes within the line; the start of the line is added because `range`
  // takes offsets in the whole document.
  const auto add = [&](std::size_t line, std::size_t from, std::size_t to, bool warning,
                       std::string_view code, std::string message) {
    const std::size_t start = document.text.line_start(line);
    json diagnostic{{"range", range(document, start + from, start + to)},
                    {"severity", warning ? 2 : 1},
                    {"source", "tamsel"},
                    {"message", std::move(message)}};
    // The messages that are no findings come without a code, and both `code_actions` and `hover`
    // pass over a diagnostic that has none.
    if (!code.empty()) diagnostic["code"] = code;
    found.push_back(std::move(diagnostic));
  };
  const std::string_view text = without_bom(document.text.text());
  if (const auto bad = invalid_utf8_at(text)) {
    const Place place = place_of(text, *bad);
    add(place.line - 1, 0, document.text.line(place.line - 1).size(), false, "",
        "not valid UTF-8 (byte " + std::to_string(*bad) + " of the file): nothing else is checked");
    return found;
  }
  CheckRules rules;
  try {
    rules = SettingsFinder({}, trust_settings_).rules_for(document.path);
  } catch (const SettingsError& e) {
    add(0, 0, 0, false, "", e.what());
    return found;
  }
  const std::string folder = folder_of(document.path);
  const bool inside = workspace_.holds(document.path);
  const std::string shown =
      inside ? std::filesystem::path(folder).lexically_relative(workspace_.root()).string()
             : folder;
  // Worked out from the text of the paths, without touching the disk: with the root "/n", the note
  // "/n/a/b.org" is named "a/b.org".
  const std::string name =
      inside ? std::filesystem::path(document.path).lexically_relative(workspace_.root()).string()
             : document.path;
  const TreeIds ids([this](std::string_view id) { return workspace_.note_of_id(id).has_value(); });
  // The checker is given this pointer to a local, so `ids` has to stay in scope until the check is
  // done.
  const TreeIds* known = workspace_.root().empty() ? nullptr : &ids;
  Checker checker(rules.reported, item_links(shown, folder, known),
                  line_links(shown, folder, known, static_cast<std::size_t>(-1)));
  FindingList list;
  try {
    check_text(document.text.text(), name, checker, list);
  } catch (const FileError& e) {
    add(0, 0, 0, false, "", e.what());
    return found;
  }
  for (const auto& [number, finding] : list.list) {
    if (checker.silenced().has(finding.code)) continue;
    const CodeFacts& facts = facts_of(finding.code);
    const std::string_view line = document.text.line(number - 1);
    const std::size_t from = bytes_of_characters(line, finding.column - 1);
    // An end column of 0 means that the finding has none, and the mark runs to the end of the
    // line.
    std::size_t to =
        finding.end_column == 0 ? line.size() : bytes_of_characters(line, finding.end_column - 1);
    // An empty or backward span is widened to the end of the line, so that there is something to
    // see: in an ASCII line of 20 bytes, column 5 to column 5 becomes bytes 4 to 20.
    if (to <= from) to = line.size();
    std::string message = finding.reason;
    // The severity says this already; 9 is the length of "warning: ".
    if (message.starts_with("warning: ")) message.erase(0, 9);
    add(number - 1, from, to, facts.warning, facts.name, std::move(message));
  }
  return found;
}

json Server::symbols(const Document& document) const {
  // Each heading holds the lines up to the next of its level or above; the open ones, by
  // level, are a stack.
  json top = json::array();
  std::vector<std::pair<std::size_t, json>> open;  // level, symbol
  // A closed symbol goes to the children of the one now on top of the stack, or to `top` when none
  // is left. For headings of levels 1, 2, 2, 1, the third closes the second, the fourth closes the
  // third and then the first, and `top` ends with two symbols, the first holding two children.
  const auto close = [&](std::size_t level, std::size_t end) {
    while (!open.empty() && open.back().first >= level) {
      // Moved out before the pop, as `back()` must mean the parent by the time the symbol is
      // handed on.
      json symbol = std::move(open.back().second);
      open.pop_back();
      symbol["range"]["end"] = range(document, end, end)["end"];
      (open.empty() ? top : open.back().second["children"]).push_back(std::move(symbol));
    }
  };
  for (std::size_t n = 0; n < document.text.lines(); ++n) {
    const std::string_view line = document.text.line(n);
    const auto heading = heading_of(line);
    if (!heading) continue;
    // Its section ends where the line before it does.
    close(heading->level,
          n == 0 ? 0 : document.text.line_start(n - 1) + document.text.line(n - 1).size());
    // The protocol allows no empty name, so a heading without text is shown by its stars. The text
    // is made valid UTF-8 because the JSON library throws on writing anything else.
    json symbol{{"name", heading->text.empty() ? std::string(heading->level, '*')
                                               : valid_utf8(heading->text)},
                {"kind", 15},  // String, as Markdown's servers give a heading
                {"range", line_range(document, n)},
                {"selectionRange", line_range(document, n)},
                {"children", json::array()}};
    open.emplace_back(heading->level, std::move(symbol));
  }
  // Every heading has a level of at least 1, so 0 closes all that are still open.
  close(0, document.text.text().size());
  return top;
}

// Uses the same kind of stack as `symbols`, but a fold ends at the last line that is not blank,
// which leaves the blank lines before the next heading in view. Lines "* A", "text", "", "* B"
// give one fold, from 0 to 1; "* B" has nothing below it and gets none.
json Server::folding(const Document& document) const {
  json ranges = json::array();
  std::vector<std::pair<std::size_t, std::size_t>> open;  // level, line
  const auto close = [&](std::size_t level, std::size_t last) {
    while (!open.empty() && open.back().first >= level) {
      if (last > open.back().second) {
        ranges.push_back({{"startLine", open.back().second}, {"endLine", last}});
      }
      open.pop_back();
    }
  };
  std::size_t last = 0;  // the last line that is not blank
  for (std::size_t n = 0; n < document.text.lines(); ++n) {
    const std::string_view line = document.text.line(n);
    if (const auto heading = heading_of(line)) {
      // Must come before `last` is updated: here it still means the last line above this heading.
      close(heading->level, last);
      open.emplace_back(heading->level, n);
    }
    if (line.find_first_not_of(" \t") != std::string_view::npos) last = n;
  }
  close(0, last);
  return ranges;
}

// A link under the cursor is tried first, then a tag. The answer is one location for a link, a
// list of them for a tag, and null where there is neither or the linked file does not exist.
json Server::definition(const Document& document, Position at) {
  const std::string_view line = document.text.line(at.line);
  const std::size_t byte = bytes_of_units(line, at.character, encoding_);
  const auto at_line = [this](const std::string& path, std::size_t line_number) {
    return location({path, {line_number, 0}, {line_number, 0}, ""});
  };
  if (const auto link = link_at(line, byte)) {
    std::optional<std::string> path;
    if (link->target.starts_with("id:")) {
      // For "id:abc::*Plan" the "::" is at 6, so 3 bytes are taken, "abc". Without a "::" the
      // count is huge, and `substr` takes all that is left.
      path = workspace_.note_of_id(link->target.substr(3, link->target.find("::") - 3));
    } else {
      path = linked_file(link->target, folder_of(document.path));
    }
    if (!path || ::access(path->c_str(), F_OK) != 0) return nullptr;
    // "::*A heading": that heading's line.
    std::size_t heading_line = 0;
    if (const auto part = link->target.find("::*"); part != std::string_view::npos) {
      const std::string_view wanted = link->target.substr(part + 3);
      if (const auto text = text_of_note(*path)) {
        const TextDocument target(*text);
        for (std::size_t n = 0; n < target.lines(); ++n) {
          const auto heading = heading_of(target.line(n));
          if (heading && heading->text.starts_with(wanted)) {
            heading_line = n;
            break;
          }
        }
      }
    }
    return at_line(*path, heading_line);
  }
  const auto tag = hashtag_at(line, byte);
  if (!tag) return nullptr;
  json locations = json::array();
  for (const Found& each : headings_with(*tag)) locations.push_back(location(each));
  return locations;
}

json Server::completion(const Document& document, Position at) const {
  const std::string_view line = document.text.line(at.line);
  // Only what stands before the cursor decides what is offered; what follows it is neither read
  // nor replaced.
  const std::string_view before = line.substr(0, bytes_of_units(line, at.character, encoding_));
  json items = json::array();
  bool incomplete = false;
  const auto edit = [&](std::size_t from, const std::string& text) {
    const std::size_t start = document.text.line_start(at.line);
    return json{{"range", range(document, start + from, start + before.size())}, {"newText", text}};
  };
  // A "]" after the last "[[" means that the target is finished, as in "[[a.org][te", so no notes
  // are offered there.
  if (const std::size_t open = before.rfind("[[");
      open != std::string_view::npos && before.find(']', open) == std::string_view::npos) {
    std::string_view typed = before.substr(open + 2);
    // After "::*", the headings of the note the link leads to, as Org searches them; after
    // "*" alone (Org's link within a note) or "::*" with no note, this note's.
    const std::size_t part = typed.starts_with('*') ? 0 : typed.find("::*");
    if (part != std::string_view::npos) {
      // In "a.org::*Pl" the part is at 5 and the mark is 3 long, which leaves the target "a.org"
      // and the heading "Pl". In "*Pl" they are 0 and 1, and the empty target means this note.
      const std::size_t mark = typed.starts_with('*') ? 1 : 3;
      const std::string_view heading = typed.substr(part + mark);
      const std::string_view target = typed.substr(0, part);
      const auto path =
          target.empty() ? std::optional(document.path) : linked_note(target, document.path);
      const auto text = path ? text_of_note(*path) : std::nullopt;
      const TextDocument lines(text.value_or(""));
      for (std::size_t n = 0; n < lines.lines() && !incomplete; ++n) {
        const auto found = heading_of(lines.line(n));
        if (!found || found->text.empty() || !icontains(found->text, heading)) continue;
        // Tested only once a further match has turned up, so exactly 100 matches still count as a
        // complete list.
        if (items.size() == most_items) {
          incomplete = true;
          break;
        }
        const std::string text_of_heading = valid_utf8(found->text);
        items.push_back({{"label", text_of_heading},
                         {"kind", 22},  // Struct, as Markdown's servers give a heading
                         {"detail", std::string(found->level, '*')},
                         {"textEdit", edit(open + 2 + part + mark, text_of_heading)}});
      }
      return {{"isIncomplete", incomplete}, {"items", std::move(items)}};
    }
    // Dropped for matching only: the edit starts right after "[[" and writes "file:" itself, so
    // the prefix is not doubled.
    if (typed.starts_with("file:")) typed.remove_prefix(5);
    const std::filesystem::path folder(folder_of(document.path));
    workspace_.each([&](const std::string& path, const WorkspaceNote& note) {
      if (path == document.path || incomplete) return;
      // Relative to the folder of this note, as `definition` resolves such links: from
      // "/n/a/x.org", the note "/n/b/y.org" is "../b/y.org".
      const std::string relative = std::filesystem::path(path).lexically_relative(folder).string();
      if (!typed.empty() && !icontains(relative, typed) && !icontains(note.title, typed)) return;
      if (items.size() == most_items) {
        incomplete = true;  // and the rest passed over
        return;
      }
      // The client filters the items again by its own text, so the filter text holds the path and
      // the title, either of which may have matched here.
      items.push_back({{"label", note.title},
                       {"kind", 17},  // File
                       {"detail", relative},
                       {"filterText", "file:" + relative + " " + note.title},
                       {"textEdit", edit(open + 2, "file:" + relative)}});
    });
  } else if (const std::size_t hash = before.rfind('#'); hash != std::string_view::npos) {
    const std::string_view typed = before.substr(hash + 1);
    const bool own =
        hash == 0 || before[hash - 1] == ' ' || before[hash - 1] == '\t' || before[hash - 1] == '(';
    // True of an empty `typed` too, so a lone "#" is offered every tag up to the limit, while "#a
    // b" is past its tag and gets nothing.
    if (!own || !std::all_of(typed.begin(), typed.end(), tag_byte)) {
      return {{"isIncomplete", false}, {"items", std::move(items)}};
    }
    for (const auto& [tag, count] : workspace_.tags()) {
      // The tag being typed is one of the workspace's already, held by this heading alone.
      if (!istarts(tag, typed) || (tag == typed && count == 1)) continue;
      if (items.size() == most_items) {
        incomplete = true;
        break;
      }
      // The edit keeps the "#" and replaces what was typed, so the tag takes the case it has in
      // the workspace.
      items.push_back({{"label", tag},
                       {"kind", 14},  // Keyword
                       {"detail", std::to_string(count) + (count == 1 ? " heading" : " headings")},
                       {"textEdit", edit(hash + 1, tag)}});
    }
  }
  return {{"isIncomplete", incomplete}, {"items", std::move(items)}};
}

// Joins the explanations of the findings under the cursor with a summary of the note that a link
// there leads to. The findings are those kept with the document; nothing is checked anew.
json Server::hover(const Document& document, Position at) const {
  std::string shown;
  const auto place = [](const json& where) {
    return Position{where["line"].get<std::size_t>(), where["character"].get<std::size_t>()};
  };
  // Both ends of a finding count as inside it, so one with an empty range can still be hovered
  // over.
  const auto not_after = [](Position a, Position b) {
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
  };
  static const json none = json::array();
  for (const json& diagnostic : document.diagnostics ? *document.diagnostics : none) {
    const json& range = diagnostic["range"];
    if (!diagnostic.contains("code") || !not_after(place(range["start"]), at) ||
        !not_after(at, place(range["end"]))) {
      continue;
    }
    if (const auto code = code_named(diagnostic["code"].get<std::string>())) {
      shown += "```\n" + explanation(*code) + "```\n";
    }
  }
  const std::string_view line = document.text.line(at.line);
  if (const auto link = link_at(line, bytes_of_units(line, at.character, encoding_))) {
    const std::optional<std::string> path = linked_note(link->target, document.path);
    const WorkspaceNote* note = path ? workspace_.find(*path) : nullptr;
    if (note) {
      if (!shown.empty()) shown += "\n";
      // Two spaces before a line break are Markdown's forced break, which keeps the path on a line
      // of its own.
      shown += "**" + note->title + "**  \n`" +
               std::filesystem::path(*path).lexically_relative(workspace_.root()).string() + "`\n";
      std::size_t count = 0;
      for (const std::string_view heading : note->facts.view().headings()) {
        // Skipped before the count, so headings without text use up none of the eight places.
        if (heading.empty()) continue;
        if (count++ == hover_headings) break;
        // The extra line break before the first item sets the list apart from the path above it.
        shown += (count == 1 ? "\n- " : "- ") + std::string(heading) + "\n";
      }
    }
  }
  if (shown.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", shown}}}};
}

}  // namespace tamsel::cli::lsp
