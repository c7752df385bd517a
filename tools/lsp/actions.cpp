// The quick fixes of a note's findings: a suppression added above the line of a finding (or
// its code added to the one there), and a suppression's name that silences nothing (W401)
// taken out, the whole comment where it names nothing else.
#include "check/suppressions.hpp"
#include "org_places.hpp"
#include "server.hpp"
#include "text.hpp"

namespace tamsel::cli::lsp {

using nlohmann::json;

json Server::code_actions(const Document& document, const json& params) const {
  json actions = json::array();
  const auto edit = [&](std::size_t from, std::size_t to, std::string text) {
    return json{
        {"changes", {{document.uri, {{{"range", range(document, from, to)}, {"newText", text}}}}}}};
  };
  // The client's diagnostics, read with at(): what it sends may lack any field.
  for (const json& diagnostic : params.at("context").at("diagnostics")) {
    if (diagnostic.value("source", "") != "tamsel" || !diagnostic.contains("code")) continue;
    const std::string code = diagnostic.at("code");
    const std::size_t n = diagnostic.at("range").at("start").at("line");
    if (n >= document.text.lines()) continue;
    const std::string_view line = document.text.line(n);
    const std::size_t start = document.text.line_start(n);
    if (code == "W401") {
      const auto suppression = suppression_of(line);
      if (!suppression) continue;
      const std::size_t at =
          bytes_of_units(line, diagnostic.at("range").at("start").at("character"), encoding_);
      for (const SilencedName& name : suppression->names) {
        const std::size_t begin = bytes_of_characters(line, name.column - 1);
        if (begin != at) continue;
        std::size_t from = begin;
        while (from > 0 && (line[from - 1] == ' ' || line[from - 1] == '\t')) --from;
        json change =
            suppression->names.size() == 1
                ? edit(start, document.text.line_start(n + 1), "")
                : edit(start + from, start + bytes_of_characters(line, name.end_column - 1), "");
        actions.push_back({{"title", "Remove '" + name.text + "', which silences nothing"},
                           {"kind", "quickfix"},
                           {"diagnostics", {diagnostic}},
                           {"isPreferred", true},
                           {"edit", std::move(change)}});
      }
      continue;
    }
    if (code == "W402") continue;  // a suppression that cannot be read: the user's to mend
    // A suppression on the line above silences this line's findings: the code joins it.
    const auto above = n == 0 ? std::nullopt : suppression_of(document.text.line(n - 1));
    const std::size_t above_end =
        n == 0 ? 0 : document.text.line_start(n - 1) + document.text.line(n - 1).size();
    json change = above && !above->whole_file
                      ? edit(above_end, above_end, " " + code)
                      : edit(start, start, "# tamsel: ignore " + code + "\n");
    actions.push_back({{"title", "Silence " + code + " here (# tamsel: ignore " + code + ")"},
                       {"kind", "quickfix"},
                       {"diagnostics", {diagnostic}},
                       {"edit", std::move(change)}});
  }
  return actions;
}

}  // namespace tamsel::cli::lsp
