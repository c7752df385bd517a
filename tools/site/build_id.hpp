// Which build of tamsel is running, so that a site written by another is converted again.
#pragma once

#include <string>

namespace tamsel::cli {

// The linker's build ID of the running program, in hexadecimal: a hash of its code and data,
// so that two builds that could write different bytes have different IDs, and the same
// sources built alike the same. Empty where the program was linked without one.
const std::string& build_id();

}  // namespace tamsel::cli
