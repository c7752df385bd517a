#include "reference.hpp"

#include <algorithm>
#include <initializer_list>
#include <variant>

namespace tamsel::reference {
namespace {

// Cuts the text at every LF; an LF at the very end is followed by no line, and one CR at
// the end of a line is no part of it.
template <typename Each>
void each_line(std::string_view text, Each&& each) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
}

// 1 to 4 for a heading node, 0 for any other.
int level_of(Rule rule) {
  switch (rule) {
    case Rule::heading1:
      return 1;
    case Rule::heading2:
      return 2;
    case Rule::heading3:
      return 3;
    case Rule::heading4:
      return 4;
    default:
      return 0;
  }
}

// What goes before an item's "<li>": a deeper item opens one list, whatever the depth in
// between; one as deep closes the item before it; a shallower one closes the item before it
// and one list, leaving any deeper list open. Only a first-level item starts a new line.
std::string_view prefix(int before, int level) {
  if (before == 0) return level == 1 ? "" : "<ul>";
  if (level > before) return "<ul>";
  if (level == before) return level == 1 ? "</li>\n" : "</li>";
  return level == 1 ? "</li>\n</ul>" : "</ul>";
}

std::string percent_encoded(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

std::string attribute_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Whether a browser would take `target` for an address that runs script or reads local
// files: its scheme, after any leading spaces and in any case, is one of those.
bool script_or_file(std::string_view target) {
  const std::size_t first = target.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t colon = target.find(':', first);
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (const char c : target.substr(first, colon - first)) {
    scheme += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (const std::string_view refused : {"javascript", "vbscript", "data", "file"}) {
    if (scheme == refused) return true;
  }
  return false;
}

}  // namespace

std::string item(const ParseNode& heading) {
  std::string text;
  std::string raw;
  std::string target;
  std::string description;
  for (const ParseNode& node : heading.descendants()) {
    const std::string_view matched = node.matched_text();
    switch (node.rule()) {
      case Rule::text:
        text += matched;
        break;
      case Rule::plain_link:
      case Rule::described_link:
        raw = matched;
        break;
      case Rule::link_target:
      case Rule::hashtag_target:
        target = matched;
        break;
      case Rule::link_text:
        description = matched;
        break;
      case Rule::hashtag:
        raw = matched;
        description = matched;
        break;
      default:
        break;
    }
  }
  // Empty markup, which only a node that is no heading can leave, would match everywhere.
  if (target.empty() || raw.empty()) return text;
  if (description.empty()) description = target;
  const bool address = target.find("http") != std::string::npos && !script_or_file(target);
  const std::string anchor = "<a href='" +
                             (address ? attribute_escaped(target) : percent_encoded(target)) +
                             "'>" + description + "</a>";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(raw); at != std::string::npos; at = text.find(raw, from)) {
    out.append(text, from, at - from);
    out += anchor;
    from = at + raw.size();
  }
  out.append(text, from);
  return out;
}

std::string line_item(std::string_view line) {
  const auto result = parse(line);
  const auto* node = std::get_if<ParseNode>(&result);
  if (node == nullptr) return "rejected";
  return std::to_string(level_of(node->rule())) + ':' + item(*node);
}

std::string parse_file(std::string_view text) {
  std::string out = "<ul>";
  int level = 0;
  each_line(text, [&](std::string_view line) {
    const auto result = parse(line);
    const auto* node = std::get_if<ParseNode>(&result);
    if (node == nullptr) return;
    const int next = level_of(node->rule());
    if (next < 1 || next > 3) return;
    out += prefix(level, next);
    out += "<li>";
    out += item(*node);
    level = next;
  });
  return out + "\n</li></ul>";
}

std::string check(std::string_view text, std::string_view name) {
  // The findings of each line as the grammar's tree of it says, first.
  std::vector<std::string_view> lines;
  each_line(text, [&](std::string_view line) { lines.push_back(line); });
  std::vector<std::vector<Finding>> of_line(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty() || line.front() != '*') continue;
    const auto result = parse(line);
    const auto* node = std::get_if<ParseNode>(&result);
    if (node == nullptr) {
      of_line[i].push_back(rejected_line(line, std::get<ParseError>(result)));
    } else if (const int level = level_of(node->rule()); level == 4) {
      of_line[i].push_back(level_four_line());
    } else if (const auto warning = item_warning(line, level)) {
      of_line[i].push_back(*warning);
    }
  }
  // Then what the suppressions make of them, every line asked whether it is one.
  std::vector<std::pair<std::size_t, Finding>> found;
  std::vector<std::pair<std::size_t, SilencedName>> whole_file;
  const auto unused = [](const SilencedName& silenced, const std::string& why) {
    return Finding{Code::unused_quiet, silenced.column,
                   "warning: '" + silenced.text + "' silences nothing: " + why,
                   silenced.end_column};
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto suppression = suppression_of(lines[i]);
    if (suppression) {
      for (const Finding& finding : suppression->malformed) found.emplace_back(i + 1, finding);
    }
    if (suppression && suppression->whole_file) {
      for (const SilencedName& silenced : suppression->names) {
        const auto same = std::find_if(whole_file.begin(), whole_file.end(), [&](const auto& kept) {
          return kept.second.codes == silenced.codes;
        });
        if (same == whole_file.end()) {
          whole_file.emplace_back(i + 1, silenced);
        } else {
          found.emplace_back(i + 1, unused(silenced, "line " + std::to_string(same->first) +
                                                         " names its codes already"));
        }
      }
    } else if (suppression) {
      std::vector<Finding>* next = i + 1 < lines.size() ? &of_line[i + 1] : nullptr;
      for (const SilencedName& silenced : suppression->names) {
        bool used = false;
        for (const Finding& finding : next ? *next : std::vector<Finding>{}) {
          used |= silenced.codes.has(finding.code);
        }
        if (!used) found.emplace_back(i + 1, unused(silenced, "the next line has no such finding"));
      }
      if (next) {
        std::erase_if(*next, [&](const Finding& finding) {
          return std::any_of(suppression->names.begin(), suppression->names.end(),
                             [&](const SilencedName& n) { return n.codes.has(finding.code); });
        });
      }
    }
    for (const Finding& finding : of_line[i]) found.emplace_back(i + 1, finding);
  }
  Codes seen;
  for (const auto& [line, finding] : found) seen = seen | Codes::of(finding.code);
  Codes silenced;
  for (const auto& [line, kept] : whole_file) {
    if (!kept.codes.meets(seen)) seen = seen | Codes::of(Code::unused_quiet);
  }
  for (const auto& [line, kept] : whole_file) {
    if (!kept.codes.meets(seen))
      found.emplace_back(line, unused(kept, "the file has no such finding"));
    silenced = silenced | kept.codes;
  }
  std::string out;
  for (const auto& [line, finding] : found) {
    if (!silenced.has(finding.code)) append_finding(out, name, line, finding);
  }
  return out;
}

}  // namespace tamsel::reference
