#include "convert/dates.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tamsel::cli {
namespace {

// Days counted across the calendar's turns: leap years, their exceptions every hundred
// years and the exception's every four hundred, and times before the epoch.
TEST(Dates, WrittenAsUtcAcrossTheCalendarsTurns) {
  const struct {
    std::int64_t seconds;
    const char* written;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {4107542399, "2100-02-28T23:59:59Z"},
      {4107542400, "2100-03-01T00:00:00Z"},
      {1704450600, "2024-01-05T10:30:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(date_time_utc(each.seconds), each.written) << each.seconds;
    EXPECT_EQ(org_date(each.written),
              each.seconds >= 0 ? std::optional(each.seconds) : std::nullopt)
        << each.written;
  }
  EXPECT_EQ(day_utc(-1), "1969-12-31");
  EXPECT_EQ(day_of(-1), -1);
  EXPECT_EQ(seconds_of(-1), -1);
  EXPECT_EQ(seconds_of(1'999'999'999), 1);
}

TEST(Dates, ReadAsOrgWritesThemAndNothingElse) {
  EXPECT_EQ(org_date("<2024-01-05 Fri>"), 1704412800);
  EXPECT_EQ(org_date("  [2024-01-05 Fri 10:30]"), 1704450600);
  EXPECT_EQ(org_date("2024-01-05 10:30 extra words"), 1704450600);
  EXPECT_EQ(org_date("2024-01-05 25:00"), 1704412800);  // no time of a day: the day alone
  for (const char* none : {"", "2024", "2024-1-5", "2024-13-01", "2024-00-10", "2023-02-29",
                           "2024-04-31", "1969-12-31", "05.01.2024", "yesterday"}) {
    EXPECT_EQ(org_date(none), std::nullopt) << none;
  }
}

}  // namespace
}  // namespace tamsel::cli
