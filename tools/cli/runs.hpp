// Running tamsel over many inputs on the threads, in their order: what came of each input
// (checked, or converted into a site and put in place in batches), and a site's build
// through its stages (site/site.hpp), which a tree and --watch share.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert.hpp"
#include "io/inputs.hpp"
#include "io/outputs.hpp"
#include "report/formats.hpp"
#include "report/found.hpp"
#include "settings.hpp"
#include "site/site.hpp"
#include "site/tree_checks.hpp"

namespace tamsel::cli {

// What came of one input: what --check found, its converted output waiting to be put in
// place, or why it failed.
struct Outcome {
  // What --check found, as the report writes it. Held apart, as the rest: an outcome of a
  // site has none, and outcomes wait in their thousands to be reported.
  struct Checked {
    Spool found;
    CodeCounts counts{};
  };
  std::unique_ptr<Checked> checked;
  // Most outcomes of a run with little changed have none.
  std::unique_ptr<Replacement> output;
  std::unique_ptr<RecordEntry> written;  // what the record says of the output, once in place
  bool as_recorded = false;              // or what it said already: the output is up to date
  bool left_out = false;                 // of the site: no page is written
  bool converted = false;                // not left as the record found it
  bool rewritten = false;                // its output written anew
  std::string error;
  std::size_t bytes = 0;
};

// Converts input `i` of `inputs` into its page of the `site`, or its fragment, in its folder,
// to be put in place by `put_in_place`. Throws FileError.
void convert_into(const InputList& inputs, std::size_t i, LinkedSite& site, Outcome& outcome);

// Puts the outputs of `outcomes` in place together (`commit_together`), and stamps them for
// the record.
void put_in_place(std::vector<std::pair<std::size_t, Outcome>>& outcomes);

// The message of an error that no part of tamsel expects, of the input `name`.
std::string internal_error(const std::string& name, std::exception_ptr error);

// Checks each input by its `rules`, saying what was found in the `report`, or without them
// converts it into the `site`, on `jobs` threads; what each input gives comes out in the
// inputs' order; links to IDs are checked against `ids`, where given. Returns the exit status.
int run_inputs(const InputList& inputs, const std::vector<CheckRules>* rules, Report* report,
               LinkedSite* site, unsigned jobs, const TreeIds* ids = nullptr);

// The `inputs` converted into the site of `site`, which `built` holds once it is built, as
// the build leaves it. Returns the exit status.
int build_site(const InputList& inputs, const SiteSettings& site, const PageSettings& page,
               unsigned jobs, std::optional<BuiltSite>& built);

}  // namespace tamsel::cli
