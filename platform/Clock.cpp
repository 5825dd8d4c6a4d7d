// Local time through the C library, and the date texts made from it.
#include "platform/Clock.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lq {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), after
// H. Hinnant's days_from_civil.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Shifts the year so that it starts in March and the leap day falls at its end: January and
  // February count as months 10 and 11 of the year before, so 1 January 1900 is worked as month 10
  // of 1899.
  y -= m <= 2 ? 1 : 0;
  // Whole 400-year eras, rounded down also for negative years, so yoe below is always 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: for 1 January, (153 * 10 + 2) / 5 + 1 - 1 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
  // 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

LocalDateTime LocalDateTimeAt(std::time_t instant, int millisecond) {
  LocalDateTime moment;
  std::tm parts{};
  // When the C library cannot convert the instant, the default moment (1899-12-30 00:00, offset 0)
  // comes back, and DayNumber turns that into 0.
  if (localtime_r(&instant, &parts) == nullptr) return moment;
  moment.year = parts.tm_year + 1900;
  moment.month = parts.tm_mon + 1;
  moment.day = parts.tm_mday;
  moment.hour = parts.tm_hour;
  moment.minute = parts.tm_min;
  moment.second = parts.tm_sec;
  moment.millisecond = millisecond;
  // tm_gmtoff already holds the daylight-saving adjustment in force.
  moment.utcOffsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
  return moment;
}

LocalDateTime CurrentLocalDateTime() {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  // Only the part below a whole second, so the millisecond field stays under 1000 for instants
  // after 1970.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds);
  return LocalDateTimeAt(static_cast<std::time_t>(seconds.count()), static_cast<int>(millis.count()));
}

std::string PdfDateText(const LocalDateTime& moment) {
  char text[40];
  const int written = std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", moment.year,
                                    moment.month, moment.day, moment.hour, moment.minute, moment.second);
  std::string result(text, static_cast<std::size_t>(written));
  // Offset 0 ends in "Z". Otherwise the sign comes from the offset and the digits from its
  // absolute value, so -330 minutes gives "-05'30'".
  if (moment.utcOffsetMinutes == 0) return result + "Z";
  const int magnitude = std::abs(moment.utcOffsetMinutes);
  std::snprintf(text, sizeof text, "%c%02d'%02d'", moment.utcOffsetMinutes > 0 ? '+' : '-', magnitude / 60,
                magnitude % 60);
  return result + text;
}

std::string PdfDateTextNow() {
  return PdfDateText(CurrentLocalDateTime());
}

double DayNumber(const LocalDateTime& moment) {
  // Both dates go through the same count, so 1 January 1900 gives 2 and 30 December 1899 gives 0.
  const long long days =
      DaysFromCivil(moment.year, static_cast<unsigned>(moment.month), static_cast<unsigned>(moment.day)) -
      DaysFromCivil(1899, 12, 30);
  const double millisOfDay =
      ((moment.hour * 60.0 + moment.minute) * 60.0 + moment.second) * 1000.0 + moment.millisecond;
  // 14:24 is 51840000 ms, and 51840000 / 86400000 = 0.6 of a day.
  return static_cast<double>(days) + millisOfDay / 86400000.0;
}

std::string DayNumberText(double dayNumber) {
  char text[64];
  // to_chars ignores the locale. Up to 15 significant digits in general format fit well within 64
  // characters, and result.ptr marks the end of what was written.
  const auto result = std::to_chars(text, text + sizeof text, dayNumber, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

std::string DayNumberTextNow() {
  return DayNumberText(DayNumber(CurrentLocalDateTime()));
}

}  // namespace lq
