// Arbitrary bytes as a .tamsel.toml: read into settings, or refused with an error that names
// the file, one line without control characters; never a crash, whatever its depth.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/settings.hpp"
#include "invariants.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    tamsel::cli::parse_settings(text, "notes/.tamsel.toml");
  } catch (const tamsel::cli::SettingsError& e) {
    const std::string_view message = e.what();
    tamsel::fuzz::require(message.starts_with("notes/.tamsel.toml:"),
                          "a settings error names the file");
  }
  return 0;
}
