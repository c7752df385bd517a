#include "found.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tamsel::cli {
namespace {

// A finding is kept as its code, its line, columns and the size of its reason, eight bytes
// each, and then the reason.
constexpr std::size_t fields = 5;
constexpr std::size_t header = fields * sizeof(std::uint64_t);

}  // namespace

void SpooledFindings::found(std::size_t line, const Finding& finding) {
  const std::uint64_t values[fields] = {static_cast<std::uint64_t>(finding.code), line,
                                        finding.column, finding.end_column, finding.reason.size()};
  std::string& text = spool_.text();
  text.append(reinterpret_cast<const char*>(values), header);
  text += finding.reason;
  spool_.spill();
}

void SpooledFindings::each(Codes silenced,
                           const std::function<void(std::size_t, const Finding&)>& each) {
  std::string pending;  // a finding the last part ended within
  Finding finding;
  const auto read = [&](std::string_view part) {
    // Whole findings are read from the part itself, and only one cut by its end is copied.
    if (!pending.empty()) {
      pending += part;
      part = pending;
    }
    std::size_t at = 0;
    while (part.size() - at >= header) {
      std::uint64_t values[fields];
      std::memcpy(values, part.data() + at, header);
      if (part.size() - at - header < values[4]) break;
      finding.code = static_cast<Code>(values[0]);
      finding.column = values[2];
      finding.end_column = values[3];
      finding.reason.assign(part.data() + at + header, values[4]);
      if (!silenced.has(finding.code)) each(values[1], finding);
      at += header + values[4];
    }
    std::string rest(part.substr(at));
    pending = std::move(rest);
  };
  spool_.each_part(read);
}

}  // namespace tamsel::cli
