/*
 * Turns a date written in a note into seconds since 1970-01-01 UTC, and such seconds back into
 * text. org_date reads from left to right with two small helpers that move a shared position only
 * when they match, then gets the day number from days_from_civil. date_time_utc goes the other way
 * through civil_from_days, and day_utc cuts its result short. No state is kept between calls.
 */
#include "dates.hpp"

#include <cstdio>

namespace tamsel::cli {
namespace {

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar, by
// eras of 400 years).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the year's end, so January and February belong
  // to the year before: 2024-01-05 counts in 2023 and comes out as day 19727.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(y - era * 400);
  const unsigned day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

constexpr Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. On an era's last day, 146096, this gives
  // 145999 / 365 = 399, where plain division would give 400.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2), month, day};
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);
static_assert(civil_from_days(11017).year == 2000 && civil_from_days(11017).month == 3);

// Reads `count` digits at `at` of `text` into `value`, moving past them.
bool digits(std::string_view text, std::size_t& at, std::size_t count, unsigned& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Moved only once all the digits are read, so a failed match leaves the position where it was.
  at += count;
  return true;
}

bool at_char(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

constexpr unsigned days_in_month(unsigned year, unsigned month) {
  constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<std::int64_t> org_date(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size() && (text[at] == '<' || text[at] == '[')) ++at;
  unsigned year = 0, month = 0, day = 0;
  if (!digits(text, at, 4, year) || !at_char(text, at, '-') || !digits(text, at, 2, month) ||
      !at_char(text, at, '-') || !digits(text, at, 2, day)) {
    return std::nullopt;
  }
  // The month is checked before days_in_month uses it as an index.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    return std::nullopt;
  }
  std::int64_t seconds = days_from_civil(year, month, day) * 86400;
  // A time after a 'T' or a space, past a day's name ("Fri") where one is.
  std::size_t time = at;
  // Without a readable time the date stands at midnight: "2024-01-05 Fri" gives 1704412800, and
  // "2024-01-05 Fri 10:30" adds 37800.
  if (at_char(text, time, 'T') || at_char(text, time, ' ')) {
    while (time < text.size() &&
           ((text[time] >= 'A' && text[time] <= 'Z') || (text[time] >= 'a' && text[time] <= 'z') ||
            text[time] == '.' || static_cast<unsigned char>(text[time]) >= 0x80)) {
      ++time;
    }
    while (time < text.size() && text[time] == ' ') ++time;
    unsigned hour = 0, minute = 0, second = 0;
    if (digits(text, time, 2, hour) && at_char(text, time, ':') && digits(text, time, 2, minute) &&
        hour < 24 && minute < 60) {
      std::size_t more = time;
      if (at_char(text, more, ':') && digits(text, more, 2, second) && second < 60) {
        time = more;
      } else {
        // The failed attempt may have left a number here: "10:30:75" sets 75, which must not
        // count.
        second = 0;
      }
      seconds += hour * 3600 + minute * 60 + second;
    }
  }
  return seconds;
}

std::string date_time_utc(std::int64_t seconds) {
  const std::int64_t days = day_of(seconds);
  // day_of rounds down, so this stays within 0 to 86399 before 1970 too: -1 is day -1, second
  // 86399.
  const auto of_day = static_cast<unsigned>(seconds - days * 86400);
  const Civil date = civil_from_days(days);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ",
                static_cast<long long>(date.year), date.month, date.day, of_day / 3600,
                of_day / 60 % 60, of_day % 60);
  return text;
}

std::string day_utc(std::int64_t seconds) {
  // Ten characters are the whole date only for years of four digits, the only ones org_date
  // yields.
  return date_time_utc(seconds).substr(0, 10);
}

}  // namespace tamsel::cli
