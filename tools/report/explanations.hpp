// What each code of --check means at length, as `tamsel --explain CODE` says it and an
// editor shows it over a finding: what is found, an example, how to mend it, and how to
// silence it where it is meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "check/codes.hpp"

namespace tamsel::cli {

// The explanation of `code`, its first line "CODE (error|warning): meaning".
std::string explanation(Code code);

// The code named `name` ("E102", in any case), or nothing where it names none.
std::optional<Code> code_named(std::string_view name) noexcept;

}  // namespace tamsel::cli
