#include "tree_checks.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unordered_map>
#include <variant>

#include "convert/convert.hpp"
#include "io/each_index.hpp"
#include "io/names.hpp"
#include "links.hpp"
#include "org_lines.hpp"
#include "text.hpp"
#include "tree/parser.hpp"

namespace tamsel::cli {
namespace {

// An ID and where a drawer holds it: the input, and the line.
struct HeldAt {
  std::string id;
  std::size_t line;
};

// The IDs the drawers of the file `in` hold, in order. Only the lines at a section's start
// are read one by one; from the first that closes the way to a drawer to the next heading,
// a section is passed over at the speed of a search for bytes.
std::vector<HeldAt> ids_of(InputFile& in) {
  std::vector<HeldAt> ids;
  DrawerReader drawers;
  read_lines(in, [&](std::string_view lines, std::size_t number) {
    for (std::size_t at = 0; at < lines.size();) {  // at a line's start
      if (!drawers.watching() && lines[at] != '*') {
        const std::size_t heading = lines.find("\n*", at);
        const std::size_t next = heading == std::string_view::npos ? lines.size() : heading + 1;
        number += count_lfs(lines.substr(at, next - at));
        at = next;
        continue;
      }
      const std::size_t end = std::min(lines.find('\n', at), lines.size());
      const std::string_view line = lines.substr(at, end - at);
      if (org_level(line) != 0) {
        drawers.heading();
      } else if (const auto read = drawers.line(trimmed(line, " \t\r")); !read.id.empty()) {
        ids.push_back({std::string(read.id), number});
      }
      ++number;
      at = end + 1;
    }
  });
  return ids;
}

}  // namespace

TreeIds::TreeIds(const InputList& inputs, unsigned jobs, bool whole) : whole_(whole) {
  std::vector<std::vector<HeldAt>> held(inputs.size());
  for_each_index(inputs.size(), jobs, [&](std::size_t i) {
    const Input& input = inputs[i];
    if (input.from_stdin() || !input.error().empty()) return;
    try {
      InputFile in(std::string(input.path()), input.name());
      held[i] = ids_of(in);
    } catch (const FileError&) {
      // Checking the note says why it cannot be read.
    } catch (const std::bad_alloc&) {
    }
  });
  // Of the drawers that hold one ID, the first in the order of the inputs' paths, then of
  // their lines, is its note's; each of the others is told of it.
  std::vector<std::size_t> order(inputs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return inputs[a].path() < inputs[b].path(); });
  std::unordered_map<std::string_view, std::string, TableHash> first;  // its place
  for (const std::size_t i : order) {
    for (const HeldAt& at : held[i]) {
      const auto [place, fresh] =
          first.try_emplace(at.id, inputs[i].name() + ':' + std::to_string(at.line));
      if (fresh) continue;
      if (twice_.empty()) twice_.resize(inputs.size());
      twice_[i].push_back({at.line, place->second});
    }
  }
  for (const auto& [id, place] : first) held_.emplace(id);
}

const std::vector<TreeIds::Twice>& TreeIds::twice_in(std::size_t i) const {
  static const std::vector<Twice> none;
  return i < twice_.size() ? twice_[i] : none;
}

namespace {

// What the links of a note's lines are checked against: where the note lies, and the IDs of
// its tree.
struct LinkContext {
  std::string shown;
  std::string folder;
  const TreeIds* ids;
};

// A link's target as its note says it, from where the note lies as the command line names it.
std::string meant(const LinkContext& context, std::string_view target) {
  std::string_view path = target.starts_with("file:") ? target.substr(5) : target;
  path = path.substr(0, path.find("::"));
  if (path.starts_with('/')) return std::string(path);
  return (std::filesystem::path(context.shown) / path).lexically_normal().string();
}

// What is wrong with the link to `target`, if anything; a message, and its code.
std::optional<std::pair<Code, std::string>> wrong_link(const LinkContext& context,
                                                       std::string_view target) {
  if (target.starts_with("id:")) {
    const std::string_view id = target.substr(3, target.find("::") - 3);
    if (context.ids == nullptr || !context.ids->unknown(id)) return std::nullopt;
    return std::pair{Code::no_id, "warning: links to the ID " + quoted_name(id) +
                                      ", which no note of the tree holds"};
  }
  if (const auto file = linked_file(target, context.folder)) {
    const bool note = file->ends_with(".org");
    if (!note && !reads_as_file(target)) return std::nullopt;
    if (::access(file->c_str(), F_OK) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
      return std::nullopt;
    }
    return std::pair{note ? Code::no_note : Code::no_file,
                     std::string("warning: links to the ") + (note ? "note " : "file ") +
                         quoted_name(meant(context, target)) + ", which does not exist"};
  }
  const std::string_view scheme = scheme_of(target);
  if (scheme.empty() || served_scheme(scheme) || iequals_ascii(scheme, "file")) {
    return std::nullopt;
  }
  return std::pair{Code::unserved, "warning: links by " + quoted_name(scheme) +
                                       ":, which a site of pages cannot serve"};
}

// Findings placed by their columns, counted on from the last one placed, once over the line:
// a line may hold a hundred thousand links.
class Columns {
 public:
  explicit Columns(std::string_view line) : line_(line) {}
  // The column of the byte at `at`, at or after the last one asked of.
  std::size_t of(std::size_t at) {
    column_ += count_chars(line_.substr(counted_, at - counted_));
    counted_ = at;
    return column_;
  }

 private:
  std::string_view line_;
  std::size_t counted_ = 0;  // bytes of the line
  std::size_t column_ = 1;   // where they end
};

// Checks the link `link` of `line` (the whole of its markup), whose target is `target`.
void check_link(const LinkContext& context, std::string_view line, std::string_view link,
                std::string_view target, Columns& columns, std::vector<Finding>& found) {
  auto wrong = wrong_link(context, target);
  if (!wrong) return;
  const std::size_t column = columns.of(static_cast<std::size_t>(link.data() - line.data()));
  found.push_back({wrong->first, column, std::move(wrong->second), column + count_chars(link)});
}

}  // namespace

ItemCheck item_links(std::string shown, std::string folder, const TreeIds* ids) {
  return [context = LinkContext{std::move(shown), std::move(folder), ids}](
             std::string_view line, std::vector<Finding>& found) {
    if (line.find("[[") == std::string_view::npos) return;
    const auto parsed = parse(line);
    const auto* heading = std::get_if<ParseNode>(&parsed);
    if (heading == nullptr) return;
    std::string_view link;  // the link being read
    Columns columns(line);
    heading->each_descendant([&](Rule rule, std::string_view text) {
      if (rule == Rule::plain_link || rule == Rule::described_link) link = text;
      if (rule == Rule::link_target) check_link(context, line, link, text, columns, found);
    });
  };
}

LineCheck line_links(std::string shown, std::string folder, const TreeIds* ids, std::size_t input) {
  const std::vector<TreeIds::Twice>* twice = ids ? &ids->twice_in(input) : nullptr;
  std::vector<std::string> needles{"[["};
  if (twice && !twice->empty()) needles.emplace_back(":");
  auto check = [context = LinkContext{std::move(shown), std::move(folder), ids}, twice,
                next = std::size_t{0}](std::string_view line, std::size_t number,
                                       std::vector<Finding>& found) mutable {
    // The drawer line of an ID held before, as the reading of the drawers found it.
    for (; twice && next < twice->size() && (*twice)[next].line <= number; ++next) {
      if ((*twice)[next].line != number) continue;
      const DrawerLine drawer = drawer_line(trimmed(line, " \t\r"));
      const auto at = static_cast<std::size_t>(drawer.value.data() - line.data());
      const std::size_t column = count_chars(line.substr(0, at)) + 1;
      found.push_back({Code::twice_id, column,
                       "warning: the ID " + quoted_name(drawer.value) + " is held by " +
                           (*twice)[next].first + " too",
                       column + count_chars(drawer.value)});
    }
    if (line.find("[[") == std::string_view::npos) return;
    Columns columns(line);
    each_link_target(line, [&](std::string_view target) {
      const auto start = static_cast<std::size_t>(target.data() - line.data()) - 2;
      const auto end = line.find("]]", start);
      const std::string_view link =
          line.substr(start, end == std::string_view::npos ? end : end + 2 - start);
      check_link(context, line, link, target, columns, found);
    });
  };
  return {std::move(needles), std::move(check)};
}

}  // namespace tamsel::cli
