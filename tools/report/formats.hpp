// How --check says what it found: as lines for a person (the text format, on standard error,
// with a closing summary), or for a program, on standard output: a JSON array, JSON lines,
// GitHub Actions' workflow commands, or a SARIF 2.1.0 log for code scanning.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.hpp"
#include "io/inputs.hpp"
#include "report/found.hpp"

namespace tamsel::cli {

enum class OutputFormat { text, json, json_lines, github, sarif };

// The format `name` names ("json-lines"); nothing where it names none.
std::optional<OutputFormat> output_format_named(std::string_view name) noexcept;
inline constexpr std::string_view output_format_names = "text, json, json-lines, github, sarif";

// Writes the findings of `input`, but those of `silenced` codes, to `out` in `format`: on the
// thread that checked it, so that the threads share the cost of the writing.
void write_findings(OutputFormat format, const Input& input, SpooledFindings& found, Codes silenced,
                    Spool& out);

// The report of a run, to which the inputs' findings come in order, as `write_findings`
// wrote them.
class Report {
 public:
  // With `statistics`, the text's summary is a line per code found instead of one line.
  Report(OutputFormat format, bool statistics);

  // What was found in the next input: the findings written, and the count of each code.
  void input(Spool& written, const CodeCounts& counts);

  // `input` could not be checked, for the reason `error` (a message naming it), which the
  // text format has said on standard error: SARIF keeps it as a notification of the run,
  // GitHub's format as an error of the file, so that neither reads as a clean run.
  void failed(const Input& input, const std::string& error);

  // Ends the report, after the last input's, of `inputs` in all; `complete` is false where an
  // input could not be checked.
  void finish(std::size_t inputs, bool complete);

 private:
  void write(std::string_view bytes);

  OutputFormat format_;
  bool statistics_;
  bool written_ = false;  // a finding
  CodeCounts counts_{};
  std::size_t inputs_found_ = 0;  // the inputs with a finding
  // SARIF's notifications of the inputs that could not be checked, as JSON.
  std::vector<std::string> notifications_;
};

}  // namespace tamsel::cli
