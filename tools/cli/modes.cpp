#include "modes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert.hpp"
#include "io/files.hpp"
#include "io/names.hpp"
#include "io/outputs.hpp"
#include "options.hpp"
#include "report/formats.hpp"
#include "runs.hpp"
#include "site/tree_checks.hpp"

namespace tamsel::cli {
namespace {

// What --check reports of each input, as the command line and the settings of the
// repositories they lie in say, in the format of the settings of the first of the
// `arguments`; nothing, with the error reported, when a setting is broken.
std::optional<std::vector<CheckRules>> rules_of(const InputList& inputs,
                                                const std::vector<std::string>& arguments,
                                                const CheckSettings& check, bool trust_settings,
                                                OutputFormat& format) {
  std::vector<CheckRules> rules(inputs.size());
  SettingsFinder finder(check, trust_settings);
  try {
    format = finder.format_for(arguments);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string_view as = inputs[i].stdin_as();
      rules[i] = finder.rules_for(as.empty() ? inputs[i].path() : std::string(as));
      rules[i].format = format;
    }
  } catch (const SettingsError& e) {
    report_error(e.what());
    return std::nullopt;
  }
  return rules;
}

}  // namespace

int run_check(const InputList& inputs, const std::vector<std::string>& arguments,
              const CheckSettings& check, bool trust_settings, bool statistics, bool fix,
              unsigned jobs) {
  OutputFormat format{};
  auto rules = rules_of(inputs, arguments, check, trust_settings, format);
  if (!rules) return exit_error;
  for (CheckRules& each : *rules) each.fix = fix;
  Report report(format, statistics);
  // The IDs of the notes' drawers are read first where a finding of them is reported: only
  // then can a note's link to an ID be checked, or an ID be found held twice.
  std::optional<TreeIds> ids;
  const Codes of_ids = Codes::of(Code::no_id) | Codes::of(Code::twice_id);
  if (std::any_of(rules->begin(), rules->end(),
                  [&](const CheckRules& r) { return r.reported.meets(of_ids); })) {
    const bool folder = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
      struct stat info{};
      return a != "-" && ::stat(a.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    });
    ids.emplace(inputs, jobs, folder);
  }
  return run_inputs(inputs, &*rules, &report, nullptr, jobs, ids ? &*ids : nullptr);
}

int run_tree(const InputList& inputs, const SiteSettings& site, const PageSettings& page,
             unsigned jobs) {
  // The run ends with the site: its memory goes back with the process's, not a node at a
  // time, which on a large tree would take a tenth of a run with nothing changed.
  static auto* const into = new std::optional<BuiltSite>;
  return build_site(inputs, site, page, jobs, *into);
}

int run_one(const Input& input, const std::string& output_path, const PageSettings& page_settings) {
  try {
    if (!input.error().empty()) throw FileError(std::string(input.error()));
    InputFile in(input.path(), input.name());
    const PageOptions page = page_options(page_settings, false, input, false);
    if (output_path.empty()) {
      struct stat info{};
      if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) &&
          Identity{info.st_dev, info.st_ino} == in.identity()) {
        throw FileError("<stdout>: is the same file as the input " + input.name());
      }
      DescriptorOutput standard_output(STDOUT_FILENO, "<stdout>");
      convert(in, standard_output, page);
    } else {
      if (Identity identity; identity_of(output_path, identity) && identity == in.identity()) {
        throw FileError(quoted_name(output_path) + ": is the same file as the input " +
                        input.name());
      }
      OutputFile output(output_path);
      convert(in, output, page);
      output.commit();
    }
  } catch (const FileError& e) {
    report_error(e.what());
    return exit_error;
  } catch (const std::bad_alloc&) {
    report_error(input.name() + ": out of memory");
    return exit_error;
  } catch (const std::exception&) {
    report_error(internal_error(input.name(), std::current_exception()));
    return exit_error;
  }
  return 0;
}

}  // namespace tamsel::cli
