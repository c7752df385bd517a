// Where the links of a site's pages lead: a link's target read as a path to a note, a link
// from one page of the site to another, and the file of each tag's page.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.hpp"

namespace tamsel::cli {

// The file a link's target names, as Org reads it, made absolute and normal against
// `folder` (absolute and normal, the folder of the note that holds the link): "file:x.org",
// "x.org", "./sub/x.org" and "../x.org", each with or without a "::" search part after it;
// nothing for a target with any other scheme ("https:", "id:") or none to go by ("~/").
std::optional<std::string> linked_file(std::string_view target, std::string_view folder);

// Whether Org reads the target as a file's rather than as a search within the note ("[[A
// heading]]"): "file:", a path from "/", "./" or "../", or a name with an ending of a few
// letters and digits ("a.png", "garden plan.pdf"; not "Version 2.0").
bool reads_as_file(std::string_view target);

// The URI scheme `target` begins with ("https", "id"), or nothing.
std::string_view scheme_of(std::string_view target);

// Whether a page may lead to a link of the scheme `scheme` for a browser to follow (http,
// https, mailto, ...): not one of Org's own (git, elisp, shell, ...).
bool served_scheme(std::string_view scheme);

// The link from the page `from` to `to`, both paths below the site's folder ("sub/a.html"),
// relative to `from`, each part percent-encoded: "../b.html".
std::string relative_link(std::string_view from, std::string_view to);

// The folder tag pages are written to, below the site's folder, and the name of the index
// of the tags there (tags/index.html).
inline constexpr std::string_view tags_folder = "tags";
inline constexpr std::string_view tags_index_name = "index";

// The page of every tag of `tags`, "tags/NAME.html", case kept; of names that differ only
// in case, which a filesystem that ignores case would take for one file, all but the first
// in byte order get "NAME-2.html", "NAME-3.html" and on, which no tag's name can give; so
// does a tag named as the index of the tags, "index" in any case, which keeps its file.
std::map<std::string, std::string, std::less<>> tag_pages(const std::vector<std::string>& tags);

}  // namespace tamsel::cli
