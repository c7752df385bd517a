#include "formats.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "explanations.hpp"

#include "io/files.hpp"
#include "text.hpp"

namespace tamsel::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view warning_mark = "warning: ";

// A finding's reason without the mark the text format gives a warning.
std::string_view message_of(const Finding& finding) {
  std::string_view reason = finding.reason;
  if (reason.starts_with(warning_mark)) reason.remove_prefix(warning_mark.size());
  return reason;
}

std::string_view severity_of(Code code) {
  return facts_of(code).warning ? "warning" : "error";
}

// The input's path as given, which a program can open; where it is not UTF-8, which JSON
// cannot hold, and for standard input, as the text format names it.
std::string path_of(const Input& input) {
  if (input.from_stdin() || invalid_utf8_at(input.path())) return input.name();
  return input.path();
}

// The length of the character at the start of `text` that no line of a report may hold as
// it is, or 0: a C1 control (which a terminal may take for the start of an escape
// sequence), U+2028 or U+2029 (which viewers may end a line at). JSON escapes C0 itself.
std::size_t unshown_at(std::string_view text) noexcept {
  if (text.starts_with("\xE2\x80\xA8") || text.starts_with("\xE2\x80\xA9")) return 3;
  if (text.size() >= 2 && text[0] == '\xC2' && static_cast<unsigned char>(text[1]) < 0xA0) return 2;
  return 0;
}

// Invalid UTF-8 cannot reach a dump (paths are checked, reasons made of valid text), but a
// report must never stop at one. The characters of `unshown_at` are escaped as JSON allows
// ("\u0085"), and so is the "[" of "##[", which GitHub's runner reads as the start of a
// workflow command anywhere in a line: JSON on standard output may be shown in a log. They
// lie within strings, where an escape means the same.
std::string dumped(const Json& json, int indent = -1) {
  std::string text = json.dump(indent, ' ', false, Json::error_handler_t::replace);
  if (text.find_first_of("\xC2\xE2#") == std::string::npos) return text;  // mostly
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view rest = std::string_view(text).substr(at);
    if (const std::size_t length = unshown_at(rest)) {
      const char32_t code = length == 2 ? static_cast<unsigned char>(rest[1])
                                        : 0x2000 + (static_cast<unsigned char>(rest[2]) - 0x80);
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
      out += escape;
      at += length - 1;
    } else if (rest.starts_with("##[")) {
      out += "##\\u005b";
      at += 2;
    } else {
      out += rest.front();
    }
  }
  return out;
}

// GitHub's escaping of a workflow command's message, and of its properties, which ':' and
// ',' would end; the runner unescapes only these. A control character (C0 but tab, DEL,
// C1) or a line or paragraph separator is percent-encoded too, which the runner leaves as
// it is: the annotation then names the file by those letters, and no log shows the
// character itself.
std::string escaped_for_github(std::string_view text, bool property) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto encoded = [&](unsigned char byte) {
    ((out += '%') += hex[byte >> 4]) += hex[byte & 15];
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (const std::size_t length = unshown_at(text.substr(at))) {
      for (std::size_t i = 0; i < length; ++i) encoded(static_cast<unsigned char>(text[at + i]));
      at += length - 1;
    } else if (c == '%' || c == '\r' || c == '\n' || (byte < 0x20 && c != '\t') || byte == 0x7F ||
               (property && (c == ':' || c == ','))) {
      encoded(byte);
    } else {
      out += c;
    }
  }
  return out;
}

// `path` as a URI reference, as SARIF names an artifact: relative where the path is, every
// byte but the unreserved ones and '/' percent-encoded.
std::string uri_of(std::string_view path) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string out = path.starts_with('/') ? "file://" : "";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      ((out += '%') += hex[byte >> 4]) += hex[byte & 15];
    }
  }
  return out;
}

// The SARIF log with its one run, whose results stand as `results_mark`; the run's invocation
// is said once the run has ended.
constexpr std::string_view results_mark = "\"\\u0001\"";  // what the mark dumps as

Json sarif_log(std::optional<bool> complete, const std::vector<std::string>& notifications) {
  Json rules = Json::array();
  for (const CodeFacts& facts : all_codes) {
    rules.push_back({{"id", facts.name},
                     {"shortDescription", {{"text", facts.meaning}}},
                     {"fullDescription", {{"text", explanation(facts.code)}}},
                     {"defaultConfiguration", {{"level", severity_of(facts.code)}}}});
  }
  Json run = {{"tool",
               {{"driver",
                 {{"name", "tamsel"}, {"version", TAMSEL_VERSION}, {"rules", std::move(rules)}}}}},
              {"columnKind", "unicodeCodePoints"},
              {"results", "\x01"}};
  if (complete) {
    Json invocation = {{"executionSuccessful", *complete}};
    if (!notifications.empty()) {
      Json all = Json::array();
      for (const std::string& notification : notifications)
        all.push_back(Json::parse(notification));
      invocation["toolExecutionNotifications"] = std::move(all);
    }
    run["invocations"] = Json::array({std::move(invocation)});
  }
  return {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
          {"version", "2.1.0"},
          {"runs", Json::array({std::move(run)})}};
}

// The part of the log before its results, or after them.
std::string sarif_part(std::optional<bool> complete, bool before,
                       const std::vector<std::string>& notifications = {}) {
  const std::string log = dumped(sarif_log(complete, notifications), 2);
  const std::size_t at = log.find(results_mark);
  return before ? log.substr(0, at) + "[" : "]" + log.substr(at + results_mark.size()) + "\n";
}

Json json_finding(const std::string& path, std::size_t line, const Finding& finding) {
  Json json = {{"path", path}, {"line", line}, {"column", finding.column}};
  // Where no end is known, said so: every finding has the same keys.
  json["end_column"] = finding.end_column != 0 ? Json(finding.end_column) : Json(nullptr);
  json["code"] = facts_of(finding.code).name;
  json["severity"] = severity_of(finding.code);
  json["message"] = message_of(finding);
  return json;
}

Json sarif_result(const std::string& uri, std::size_t line, const Finding& finding) {
  Json region = {{"startLine", line}, {"startColumn", finding.column}};
  if (finding.end_column != 0) region["endColumn"] = finding.end_column;
  return {
      {"ruleId", facts_of(finding.code).name},
      {"ruleIndex", static_cast<std::size_t>(finding.code)},
      {"level", severity_of(finding.code)},
      {"message", {{"text", message_of(finding)}}},
      {"locations",
       Json::array({{{"physicalLocation",
                      {{"artifactLocation", {{"uri", uri}}}, {"region", std::move(region)}}}}})}};
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::optional<OutputFormat> output_format_named(std::string_view name) noexcept {
  constexpr std::pair<std::string_view, OutputFormat> formats[] = {
      {"text", OutputFormat::text},
      {"json", OutputFormat::json},
      {"json-lines", OutputFormat::json_lines},
      {"github", OutputFormat::github},
      {"sarif", OutputFormat::sarif}};
  for (const auto& [known, format] : formats) {
    if (name == known) return format;
  }
  return std::nullopt;
}

void write_findings(OutputFormat format, const Input& input, SpooledFindings& found, Codes silenced,
                    Spool& out) {
  if (found.empty()) return;
  const std::string path = format == OutputFormat::text ? input.name() : path_of(input);
  const std::string github_file = "file=" + escaped_for_github(path, true);
  // A URI holds any byte, percent-encoded: the file's own path, UTF-8 or not.
  const std::string uri = uri_of(input.from_stdin() ? input.name() : input.path());
  std::string& text = out.text();
  found.each(silenced, [&](std::size_t line, const Finding& finding) {
    switch (format) {
      case OutputFormat::text:
        append_finding(text, path, line, finding);
        break;
      // The elements of an array each come after a comma, which the report takes off the
      // first of all.
      case OutputFormat::json:
        text += ",\n" + dumped(json_finding(path, line, finding));
        break;
      case OutputFormat::json_lines:
        text += dumped(json_finding(path, line, finding)) + "\n";
        break;
      case OutputFormat::github:
        text += facts_of(finding.code).warning ? "::warning " : "::error ";
        text += github_file;
        text += ",line=" + std::to_string(line) + ",col=" + std::to_string(finding.column);
        if (finding.end_column != 0) text += ",endColumn=" + std::to_string(finding.end_column);
        text += ",title=";
        text += facts_of(finding.code).name;
        text += "::" + escaped_for_github(message_of(finding), false) + "\n";
        break;
      case OutputFormat::sarif:
        text += ",\n" + dumped(sarif_result(uri, line, finding));
        break;
    }
    out.spill();
  });
}

Report::Report(OutputFormat format, bool statistics) : format_(format), statistics_(statistics) {
  if (format_ == OutputFormat::json) write("[");
  if (format_ == OutputFormat::sarif) write(sarif_part(std::nullopt, true));
}

void Report::write(std::string_view bytes) {
  if (format_ == OutputFormat::text) {
    write_to_stderr(bytes);
  } else {
    write_all(STDOUT_FILENO, bytes, "<stdout>");
  }
}

void Report::input(Spool& written, const CodeCounts& counts) {
  bool any = false;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    counts_[i] += counts[i];
    any |= counts[i] != 0;
  }
  inputs_found_ += any ? 1 : 0;
  const bool commas = format_ == OutputFormat::json || format_ == OutputFormat::sarif;
  written.each_part([&](std::string_view part) {
    if (commas && !written_) part.remove_prefix(1);
    written_ = true;
    write(part);
  });
}

void Report::failed(const Input& input, const std::string& error) {
  if (format_ == OutputFormat::github) {
    write("::error file=" + escaped_for_github(path_of(input), true) +
          ",title=tamsel::" + escaped_for_github(error, false) + "\n");
  }
  if (format_ != OutputFormat::sarif) return;
  const std::string uri = uri_of(input.from_stdin() ? input.name() : input.path());
  notifications_.push_back(
      dumped({{"level", "error"},
              {"message", {{"text", error}}},
              {"locations",
               Json::array({{{"physicalLocation", {{"artifactLocation", {{"uri", uri}}}}}}})}}));
}

void Report::finish(std::size_t inputs, bool complete) {
  if (format_ == OutputFormat::json) write(written_ ? "\n]\n" : "]\n");
  if (format_ == OutputFormat::sarif)
    write((written_ ? "\n" : "") + sarif_part(complete, false, notifications_));
  std::size_t total = 0;
  for (const std::size_t count : counts_) total += count;
  // The summary goes with the text; statistics, asked for, with any format.
  if (total == 0 || (format_ != OutputFormat::text && !statistics_)) return;
  std::string summary;
  if (statistics_) {
    // The codes most found first, as linters' statistics list them.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      if (counts_[i] != 0) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return counts_[a] > counts_[b]; });
    for (const std::size_t i : order) {
      std::string count = std::to_string(counts_[i]);
      if (count.size() < 6) count.insert(0, 6 - count.size(), ' ');
      summary += count + "  " + std::string(all_codes[i].name) + "  " +
                 std::string(all_codes[i].meaning) + "\n";
    }
  } else {
    summary = counted(total, "finding", "findings") + " (";
    bool first = true;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      if (counts_[i] == 0) continue;
      summary += first ? "" : ", ";
      summary += std::string(all_codes[i].name) + " \u00d7" + std::to_string(counts_[i]);
      first = false;
    }
    summary +=
        ") in " + std::to_string(inputs_found_) + " of " + counted(inputs, "file", "files") + "\n";
  }
  write_to_stderr(summary);
}

}  // namespace tamsel::cli
