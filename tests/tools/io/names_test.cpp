// Names as messages show them: as they are, unless they hold what would not show as itself.
#include <gtest/gtest.h>

#include <string>

#include "io/names.hpp"

namespace tamsel::cli {
namespace {

TEST(QuotedName, LeavesPlainNamesAsTheyAre) {
  for (const std::string name : {"notes.org", "a b/it's \"x\".org",
                                 "caf\xC3\xA9/\xF0\x9F\x98\x80.org", "$'x'", "", "\xC2\xA0nbsp"}) {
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
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(quoted_name(name), shown);
    EXPECT_EQ(quoted_name(shown), shown) << "quoting again changes nothing";
  }
}

}  // namespace
}  // namespace tamsel::cli
