// The dates a site shows: what a note's #+DATE line says, read as Org writes a date, and the
// forms pages, feeds and sitemaps write one in. Every date is in UTC: a page must read the
// same wherever it is built, and an Org date names no zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::cli {

// The seconds since the epoch of a date as Org writes one: "2024-01-05", with a time
// ("2024-01-05 10:30", ":SS" too) and a day's name between ("Fri", "ven."), in an active or
// inactive timestamp's brackets ("<2024-01-05 Fri>", "[2024-01-05 Fri 10:30]"), or as ISO 8601
// writes it ("2024-01-05T10:30:00Z"); what follows the first date and time is not read. Nothing for
// any other text, a date that is none (2024-02-30), or one before 1970 or after 9999.
std::optional<std::int64_t> org_date(std::string_view text);

// "2024-01-05T10:30:00Z", as Atom and the datetime of <time> write it.
std::string date_time_utc(std::int64_t seconds);

// "2024-01-05", as a page shows it and a sitemap's lastmod may be.
std::string day_utc(std::int64_t seconds);

// The days since the epoch of `seconds` since it, rounded down.
constexpr std::int64_t day_of(std::int64_t seconds) {
  return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

// The seconds of `nanoseconds` since the epoch, rounded down.
constexpr std::int64_t seconds_of(std::int64_t nanoseconds) {
  return nanoseconds >= 0 ? nanoseconds / 1'000'000'000
                          : -((-nanoseconds + 999'999'999) / 1'000'000'000);
}

}  // namespace tamsel::cli
