// What a settings file must keep to before the TOML library reads it: every file a setting
// needs passes, and what would take the library past its bounds is refused where it lies.
#include "cli/toml_bounds.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cli/settings.hpp"

namespace tamsel::cli {
namespace {

// Refused: the message after the file's name.
std::string refusal(const std::string& text) {
  try {
    // A refusal arrives as a thrown SettingsError; a return without one means the text passed.
    check_toml_bounds(text, "s.toml");
  } catch (const SettingsError& e) {
    // Only the length of "s.toml:" is cut off, its seven characters, which leaves the line, the
    // column and the message.
    return std::string(e.what()).substr(std::string("s.toml:").size());
  }
  // Empty stands for a text that passed, so a test can compare both outcomes as strings.
  return "";
}

TEST(TomlBounds, PassesWhatSettingsAreWrittenWith) {
  // Among these are quotes right before a closing delimiter: four double quotes in a row end a
  // string whose last character is a quote, and five single ones end a string with two.
  for (const std::string text : {
           "[check]\nignore = [\"E102\", \"E104\"]   # headings of level four\nstrict = false\n",
           "[check.per-file-ignores]\n\"journal/**\" = [\"E102\"]\n'caf\xC3\xA9/*.org' = "
           "[\"W201\"]\n",
           "check.ignore = [\n  \"E101\", # a.b.c, d'\xC3\xA9\n]\nsite = { page = true, title = "
           "\"\"\"a\nb\"\"\" }\n",
           "[[a.\"b c\".d]]\nx = 1.5\nt = 1979-05-27T07:32:00Z\nl = [[1, 2], [\"x\"], {a = 'q'}]\n",
           "\xEF\xBB\xBF[site]\ntitle = '''My \xC3\xA9 notes\n[{'''\ns = \"\"\"a \\\n  b\"\"\"\n",
           "a = \"\"\"say \"hi\"\"\"\"\nb = '''it's'''''\nc = 1\n",
           "",
       }) {
    EXPECT_EQ(refusal(text), "") << text;
  }
}

TEST(TomlBounds, RefusesWhereTheLibraryWouldGoPastItsBounds) {
  const struct {
    std::string text;
    // Line and column count from 1 and are compared along with the message, so a refusal at the
    // wrong place fails too.
    std::string refused;
  } cases[] = {
      {std::string(30, 'a') + "." +
           [] {
             // The 30 letters are the first part and their dot is column 31, so part 64 stands at
             // column 156 and the dot that opens a 65th at 157. In the next case the brackets
             // start at column 5, which puts the 65th at 69.
             std::string key;
             for (int i = 0; i < 70; ++i) key += "a.";
             return key;
           }() +
           "b = 1\n",
       "1:157: a key of more than 64 parts, more than any setting has"},
      {"x = " + std::string(65, '[') + std::string(65, ']'),
       "1:69: tables or values nested more than 64 deep, more than any setting has"},
      {"a = 1\nx = \xC2\xA1\n", "2:5: a character that is not ASCII outside a string"},
      {"x = 0L\"\xC2\xA1\"\n", "1:7: a quote where no string may begin"},
      {"r=5.'e\xEF\xBB\xAF'\n", "1:5: a quote where no string may begin"},
      {"c=22/=\"\xEF\xBA\xBF\"\n", "1:7: a quote where no string may begin"},
      {"c = 0E1{['\xCD\xA1'\n", "1:10: a quote where no string may begin"},
      {"s = \"\"\"\\\n\xC2\xA7\"\"\"\n",
       "2:1: a character that is not ASCII after a backslash and blanks"},
      {"s = \"\"\"ru\\   \xC3\x92\"\"\"\n",
       "1:14: a character that is not ASCII after a backslash and blanks"},
      {"s = \"ru\\\xE3\x80\xAF\"\n", "1:9: a character that is not ASCII after a backslash"},
      {"a = [1,\n2,\n\"x\"]\nb = 1\xC2\xA0\n",
       "4:6: a character that is not ASCII outside a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.refused) << c.text;
}

}  // namespace
}  // namespace tamsel::cli
