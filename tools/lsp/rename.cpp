// Renaming across the workspace: a tag, in every heading and #+FILETAGS line that names it;
// and a note's file (as the editor is about to rename it), every link to it, and the links of
// the note itself where it moves to another folder, each written anew as a path from where its
// note will lie, in the form it had ("file:" or not, a "::" part kept; an ID link is left).
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "io/paths.hpp"
#include "org_places.hpp"
#include "server.hpp"
#include "site/links.hpp"

namespace tamsel::cli::lsp {
namespace {

using nlohmann::json;

constexpr int invalid_params = -32602;

// The link target `target` written anew to lead to `to` from a note in `folder`.
std::string target_anew(std::string_view target, const std::string& to, const std::string& folder) {
  std::string_view path = target;
  const bool file = path.starts_with("file:");
  if (file) path.remove_prefix(5);
  const std::size_t part = path.find("::");
  const std::string_view rest = part == std::string_view::npos ? "" : path.substr(part);
  path = path.substr(0, part);
  std::string written;
  if (path.starts_with('/')) {
    written = to;
  } else {
    written = std::filesystem::path(to).lexically_relative(folder).string();
    if (path.starts_with("./") && !written.starts_with("../")) written = "./" + written;
  }
  return (file ? "file:" : "") + written + std::string(rest);
}

}  // namespace

json Server::rename(const Document& document, Position at, const std::string& name) const {
  const std::string_view line = document.text.line(at.line);
  const auto tag = hashtag_at(line, bytes_of_units(line, at.character, encoding_));
  if (!tag) {
    throw RequestError{invalid_params,
                       "a hashtag is renamed here; a note is renamed by renaming its file, "
                       "which mends the links to it"};
  }
  const std::string_view wanted = std::string_view(name).substr(name.starts_with('#') ? 1 : 0);
  if (wanted.empty() || !std::all_of(wanted.begin(), wanted.end(), tag_byte)) {
    throw RequestError{invalid_params, "a tag's name is letters and digits"};
  }
  json changes = json::object();
  for (const Found& each : headings_with(*tag)) {
    changes[uri_of_path(each.path)].push_back(
        {{"range", location(each)["range"]}, {"newText", std::string(wanted)}});
  }
  return {{"changes", std::move(changes)}};
}

json Server::will_rename(const json& files) const {
  std::map<std::string, std::string> renamed;  // old path, new
  for (const json& file : files) {
    const auto from = path_of_uri(file.at("oldUri").get<std::string>());
    const auto to = path_of_uri(file.at("newUri").get<std::string>());
    if (from && to && workspace_.find(*from)) renamed.emplace(*from, *to);
  }
  const auto anew = [&](const std::string& path) {
    const auto at = renamed.find(path);
    return at == renamed.end() ? path : at->second;
  };
  std::vector<Found> links;
  for (const auto& move : renamed) {
    const std::string& from = move.first;  // named, as lambdas below take it
    const std::string& to = move.second;
    for (Found& each : links_to(from)) links.push_back(std::move(each));
    // The note's own links, where it moves to another folder.
    if (folder_of(from) == folder_of(to)) continue;
    const auto text = text_of_note(from);
    if (!text) continue;
    const TextDocument lines(*text);
    for (std::size_t n = 0; n < lines.lines(); ++n) {
      each_link(lines.line(n), [&](std::string_view target, std::size_t begin, std::size_t) {
        const auto file = linked_file(target, folder_of(from));
        if (!file || target.starts_with("id:") || !std::filesystem::exists(*file)) return;
        const std::size_t at = lines.line_start(n) + begin + 2;
        links.push_back({from, lines.position_of(at, encoding_),
                         lines.position_of(at + target.size(), encoding_), std::string(target)});
      });
    }
  }
  json changes = json::object();
  std::set<std::pair<std::string, std::pair<std::size_t, std::size_t>>> done;
  for (const Found& link : links) {
    if (link.target.starts_with("id:") ||
        !done.insert({link.path, {link.start.line, link.start.character}}).second) {
      continue;
    }
    const auto to = linked_file(link.target, folder_of(link.path));
    if (!to) continue;
    const std::string written = target_anew(link.target, anew(*to), folder_of(anew(link.path)));
    if (written == link.target) continue;
    changes[uri_of_path(link.path)].push_back(
        {{"range", location(link)["range"]}, {"newText", written}});
  }
  return {{"changes", std::move(changes)}};
}

}  // namespace tamsel::cli::lsp
