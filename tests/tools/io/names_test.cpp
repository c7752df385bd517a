// Names as messages show them: as they are, unless they hold what would not show as itself.
#include <gtest/gtest.h>

#include <string>

#include "io/names.hpp"

namespace tamsel::cli {
namespace {

TEST(QuotedName, LeavesPlainNamesAsTheyAre) {
  for (const std::string name :
       {"notes.org", "a b/it's \"x\".org", "caf\xC3\xA9/\xF0\x9F\x98\x80.org", "$'x'", "",
        "\xC2\xA0nbsp", "a::b.org", ": :x", "#[x]", "x#[##", "\xE2\x80\xA7"}) {
    EXPECT_EQ(quoted_name(name), name);
  }
}

TEST(QuotedName, QuotesWhatWouldNotShowAsAShellWould) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"fake.org:1:1: error: forged\nx.org", "'fake.org:1:1: error: forged'$'\\n''x.org'"},
      {"\x1B[31mred", "$'\\033''[31mred'"},
      {"a\tb\r\n", "'a'$'\\t''b'$'\\r\\n'"},
      {"it's\n", "'it'\\''s'$'\\n'"},
      {"\x7F\x01", "$'\\177\\001'"},
      // C1 controls: U+009B is a terminal's one-byte CSI.
      {"x\xC2\x9B"
       "2J",
       "'x'$'\\302\\233''2J'"},
      // Bytes that are not UTF-8, a truncated character among them.
      {"caf\xE9.org", "'caf'$'\\351''.org'"},
      {"\xFF\xC3", "$'\\377\\303'"},
      {"\xC3\xA9\n", "'\xC3\xA9'$'\\n'"},
      // Line and paragraph separators, which viewers may end a line at.
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "'a'$'\\342\\200\\250''b'$'\\342\\200\\251'"},
      // What GitHub's runner would read as a workflow command where the name begins a line.
      {"::error title=Leaked secret::rotate the key.org",
       "'::error title=Leaked secret::rotate the key.org'"},
      {"  ::add-mask::x", "'  ::add-mask::x'"},
      {"\xC2\xA0\xE3\x80\x80::stop-commands::t", "'\xC2\xA0\xE3\x80\x80::stop-commands::t'"},
      {"notes/##[error]x.org", "'notes/##'$'\\133''error]x.org'"},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(quoted_name(name), shown);
    EXPECT_EQ(quoted_name(shown), shown) << "quoting again changes nothing";
  }
}

}  // namespace
}  // namespace tamsel::cli
