// What leads to a note or a tag across the workspace: the lines that link to a note, and the
// headings that hold a tag, as references lists them and as renaming a note or a tag mends
// them. The notes' facts say which notes may hold such a line; only those are read.
#include <algorithm>
#include <filesystem>

#include "io/paths.hpp"
#include "org_places.hpp"
#include "server.hpp"
#include "site/links.hpp"

namespace tamsel::cli::lsp {

using nlohmann::json;

// An ID target is looked up among the workspace's IDs, any other is taken as a path from the
// folder of `from`. A "::" part is cut off the ID: in "id:abc::x" the "::" stands at 6, so 6 - 3 =
// 3 bytes are kept, "abc". Without a "::", the count is npos - 3, which substr cuts down to the
// end of the target.
std::optional<std::string> Server::linked_note(std::string_view target,
                                               const std::string& from) const {
  if (target.starts_with("id:"))
    return workspace_.note_of_id(target.substr(3, target.find("::") - 3));
  auto path = linked_file(target, folder_of(from));
  // A link to an image or another file is no link to a note. The ending is compared with its case.
  if (!path || !path->ends_with(".org")) return std::nullopt;
  return path;
}

std::optional<std::string> Server::text_of_note(const std::string& path) const {
  // The map is keyed by URI, hence the walk over its values. An open buffer goes before the disk,
  // as the places found must fit the text the editor shows.
  for (const auto& [uri, document] : documents_) {
    if (document.path == path) return document.text.text();
  }
  return read_text_of(path);
}

// Works in two steps: a note's facts say whether it holds such a link, and then its text is read
// to find where. The walk does not leave out `wanted` itself, so its links to itself count too.
std::vector<Server::Found> Server::links_to(const std::string& wanted) const {
  const std::string_view name = name_of(wanted);
  std::vector<std::string> ids;
  // A note the workspace does not know has no IDs here; links by its file's name can still be
  // found.
  if (const WorkspaceNote* note = workspace_.find(wanted)) {
    for (const std::string_view id : note->facts.view().ids()) ids.emplace_back(id);
  }
  // A target may lead there only where it names the note's file or one of its IDs.
  const auto may_lead = [&](std::string_view target) {
    // The ID is cut out as linked_note does it; the two must agree, or links would be missed.
    if (target.starts_with("id:")) {
      const std::string_view id = target.substr(3, target.find("::") - 3);
      return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // This lets too much through, as "a.org" is also found in "data.org"; linked_note decides
    // afterwards. It spares resolving most targets that lead elsewhere.
    return target.find(name) != std::string_view::npos;
  };
  std::vector<Found> found;
  workspace_.each([&](const std::string& path, const WorkspaceNote& note) {
    const FactsView facts = note.facts.view();
    bool holds = false;
    for (const auto& list : {facts.targets(), facts.body()}) {
      for (const std::string_view target : list) {
        // Once one target has matched, `holds ||` keeps the rest from being resolved.
        holds = holds || (may_lead(target) && linked_note(target, path) == wanted);
      }
    }
    if (!holds) return;
    const auto text = text_of_note(path);
    // The facts may outlast the file; a note that can no longer be read is left out and the search
    // goes on.
    if (!text) return;
    const TextDocument lines(*text);
    for (std::size_t n = 0; n < lines.lines(); ++n) {
      const std::string_view line = lines.line(n);
      each_link(line, [&](std::string_view target, std::size_t begin, std::size_t) {
        if (may_lead(target) && linked_note(target, path) == wanted) {
          // With a line that starts at byte 40 and a link at its byte 5, the target starts at 47;
          // a target of 9 bytes ends at 56. The range leaves out the brackets, so a rename can
          // replace the target alone.
          const std::size_t at = lines.line_start(n) + begin + 2;  // the target, after "[["
          found.push_back({path, lines.position_of(at, encoding_),
                           lines.position_of(at + target.size(), encoding_), std::string(target)});
        }
      });
    }
  });
  return found;
}

// Tags are compared byte for byte with those in the facts, and the notes that have the tag are
// then searched line by line. The ranges hold the name without its '#', so that rename can put a
// bare name there.
std::vector<Server::Found> Server::headings_with(std::string_view tag) const {
  std::vector<Found> found;
  workspace_.each([&](const std::string& path, const WorkspaceNote& note) {
    bool holds = false;
    for (const FactsView::Tagged& heading : note.facts.view().tagged()) {
      holds =
          holds || std::find(heading.tags.begin(), heading.tags.end(), tag) != heading.tags.end();
    }
    if (!holds) return;
    const auto text = text_of_note(path);
    if (!text) return;
    const TextDocument lines(*text);
    for (std::size_t n = 0; n < lines.lines(); ++n) {
      each_tag_place(lines.line(n), tag, [&](std::size_t begin, std::size_t end) {
        const std::size_t start = lines.line_start(n);
        found.push_back({path, lines.position_of(start + begin, encoding_),
                         lines.position_of(start + end, encoding_), std::string(tag)});
      });
    }
  });
  return found;
}

json Server::references(const Document& document, Position at, bool with_declaration) const {
  const std::string_view line = document.text.line(at.line);
  // The client counts in units of the agreed encoding: after one "é", character 1 in UTF-16 is
  // byte 2 of the line.
  const std::size_t byte = bytes_of_units(line, at.character, encoding_);
  std::vector<Found> found;
  // A hashtag goes before a link where both hold the byte.
  if (const auto tag = hashtag_at(line, byte)) {
    found = headings_with(*tag);
  } else {
    std::optional<std::string> wanted;
    if (const auto link = link_at(line, byte)) {
      // Stays empty where the link leads to no note, and the answer is then null.
      wanted = linked_note(link->target, document.path);
    } else if (at.line == 0 || istarts(line, "#+title:")) {
      wanted = document.path;
    }
    // Null says that nothing here can be referred to; an empty array says that nothing refers to
    // it.
    if (!wanted) return nullptr;
    found = links_to(*wanted);
    // A note's declaration is the start of its file, listed first. A tag has none, so the flag
    // changes nothing for tags.
    if (with_declaration) found.insert(found.begin(), Found{*wanted, {0, 0}, {0, 0}, ""});
  }
  json locations = json::array();
  for (const Found& each : found) locations.push_back(location(each));
  return locations;
}

json Server::workspace_symbols(std::string_view query) const {
  // The notes, by their titles and paths; the client asks again as more is typed.
  constexpr std::size_t most = 100;
  json symbols = json::array();
  workspace_.each([&](const std::string& path, const WorkspaceNote& note) {
    // The callback cannot end the walk, so the notes after the hundredth are passed over one by
    // one.
    if (symbols.size() == most) return;
    const std::string relative =
        std::filesystem::path(path).lexically_relative(workspace_.root()).string();
    // An empty query takes every note. The path is matched from the root down, so the folders
    // above the root do not count.
    if (!query.empty() && !icontains(note.title, query) && !icontains(relative, query)) return;
    symbols.push_back({{"name", note.title},
                       {"kind", 1},  // File
                       {"containerName", relative},
                       {"location", location({path, {0, 0}, {0, 0}, ""})}});
  });
  return symbols;
}

json Server::location(const Found& found) const {
  return {{"uri", uri_of_path(found.path)},
          {"range",
           {{"start", {{"line", found.start.line}, {"character", found.start.character}}},
            {"end", {{"line", found.end.line}, {"character", found.end.character}}}}}};
}

}  // namespace tamsel::cli::lsp
