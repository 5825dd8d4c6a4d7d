// Local date, time and zone offset, and the texts made from them: the PDF
// date text and the day-number text that seeds new file identifiers.
#pragma once

#include <ctime>
#include <string>

namespace lq {

// A moment as the local clock shows it, with the zone's offset from UTC
// (daylight saving included) in minutes, positive east of Greenwich.
struct LocalDateTime {
  int year = 1899;
  int month = 12;  // 1 to 12
  int day = 30;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int utcOffsetMinutes = 0;
};

// The current local date and time from the C library (TZ rules apply).
LocalDateTime CurrentLocalDateTime();

// The local date and time of a given instant, for callers that need a fixed moment.
LocalDateTime LocalDateTimeAt(std::time_t instant, int millisecond = 0);

// "D:YYYYMMDDHHmmSS" followed by "Z" at offset 0, else by the sign, the
// offset's hours, "'", its minutes and "'", e.g. "D:20260308140509+01'00'".
std::string PdfDateText(const LocalDateTime& moment);
std::string PdfDateTextNow();

// The moment as a count of days since 30 December 1899 with the time of
// day as the fraction (14:24 on 1 January 1900 is 2.6).
double DayNumber(const LocalDateTime& moment);

// A day number in general format with up to 15 significant digits and "."
// as the decimal point whatever the locale, e.g. "46089.5868634259".
std::string DayNumberText(double dayNumber);

// DayNumberText of the current local moment: the seed text of new file identifiers.
std::string DayNumberTextNow();

}  // namespace lq
