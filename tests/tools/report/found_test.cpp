// What --check keeps of an input's findings until its turn comes: every finding back as it
// was given, in order, across the parts its spool is read back in, less those silenced.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "report/found.hpp"

namespace tamsel::cli {
namespace {

TEST(SpooledFindings, GiveBackWhatTheyWereGivenButWhatIsSilenced) {
  SpooledFindings spooled;
  EXPECT_TRUE(spooled.empty());
  std::vector<std::pair<std::size_t, Finding>> given;
  // Enough to spill more than once, reasons of every length, so that findings are cut by
  // the ends of the parts they are read back in.
  for (std::size_t i = 0; i < 40000; ++i) {
    const auto code = static_cast<Code>(i % all_codes.size());
    Finding finding{code, i % 97 + 1, std::string(i % 61, static_cast<char>('a' + i % 26)),
                    i % 3 == 0 ? 0 : i % 97 + 2};
    spooled.found(i + 1, finding);
    given.emplace_back(i + 1, std::move(finding));
  }
  EXPECT_FALSE(spooled.empty());
  const Codes silenced = Codes::named("E102") | Codes::named("W4");
  std::vector<std::pair<std::size_t, Finding>> expected;
  for (const auto& one : given) {
    if (!silenced.has(one.second.code)) expected.push_back(one);
  }
  std::vector<std::pair<std::size_t, Finding>> read;
  spooled.each(silenced, [&](std::size_t line, const Finding& f) { read.emplace_back(line, f); });
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].first, expected[i].first);
    EXPECT_EQ(read[i].second.code, expected[i].second.code);
    EXPECT_EQ(read[i].second.column, expected[i].second.column);
    EXPECT_EQ(read[i].second.end_column, expected[i].second.end_column);
    ASSERT_EQ(read[i].second.reason, expected[i].second.reason) << i;
  }
}

}  // namespace
}  // namespace tamsel::cli
