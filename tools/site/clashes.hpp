// The clashes of a site's outputs with each other and with its inputs, found before anything
// is written: each is reported in a line, and the build is refused.
#pragma once

#include <cstddef>
#include <functional>

#include "io/files.hpp"
#include "io/inputs.hpp"
#include "site_settings.hpp"

namespace tamsel::cli {

// Reports every output that two inputs would write (one would be lost), every output whose
// path another output needs as a folder ("x.html" from x.org beside "x.html/y.html" from
// x.html/y.org), and every output with a name longer than DIR's filesystem allows (a note
// named with 255 bytes, whose page has 256), which could not be written; returns whether
// there was any. The inputs are taken in the order of their outputs, four bytes an input, as
// a tree may hold a million.
bool outputs_collide(const InputList& inputs, const SiteSettings& site);

// What a look at the files is told to, the output of input `i` and then the input itself.
struct Looks {
  std::function<void(std::size_t, const Looked&)> output;
  std::function<void(std::size_t, const Looked&)> input;
};

// Reports every output that is one of the inputs, reached by any name (it would be lost);
// returns whether there was any. The files are looked at on `jobs` threads, the outputs
// first and then, where any is there, the inputs; each look is given to `told`, where it is
// not null, and not kept.
bool outputs_are_inputs(const InputList& inputs, const SiteSettings& site, unsigned jobs,
                        const Looks* told);

}  // namespace tamsel::cli
