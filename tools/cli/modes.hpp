// Running tamsel over its inputs: one converted to standard output or a file, or many
// checked, or converted into a folder, on several threads. Each mode takes the settings it
// uses and no others.
#pragma once

#include <string>
#include <vector>

#include "convert/convert.hpp"
#include "io/inputs.hpp"
#include "settings.hpp"
#include "site/site_settings.hpp"

namespace tamsel::cli {

// One input converted to standard output, or to the file `output` where it is not empty.
int run_one(const Input& input, const std::string& output, const PageSettings& page);

// The `inputs` the command line's `arguments` name, checked on `jobs` threads; findings come
// out in the inputs' order, in the format the settings name (those of any owner, with
// `trust_settings`), and with `statistics`, the text's summary a line per code; with `fix`,
// what tamsel can mend in the notes (W401) is mended, and not reported.
int run_check(const InputList& inputs, const std::vector<std::string>& arguments,
              const CheckSettings& check, bool trust_settings, bool statistics, bool fix,
              unsigned jobs);

// Inputs converted into the folder of `site` on `jobs` threads, each on its own; errors come
// out in the inputs' order.
int run_tree(const InputList& inputs, const SiteSettings& site, const PageSettings& page,
             unsigned jobs);

// The inputs `arguments` name converted into the folder of `site`, and again whenever an
// outline among them is written, added, renamed or removed, saying in a line what each
// build wrote; until a signal ends it. The page of a note saved is written first, before the
// rest of the site is brought up to date. Returns only where watching fails.
int run_watch(const std::vector<std::string>& arguments, const SiteSettings& site,
              const PageSettings& page, unsigned jobs);

}  // namespace tamsel::cli
