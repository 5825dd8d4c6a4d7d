// PDF date text, day numbers and local time under fixed time zones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace lq {
namespace {

// Sets TZ for one test and puts the previous value back afterwards.
class TScopedTimeZone {
 public:
  explicit TScopedTimeZone(const char* zone) {
    // The old value is copied before setenv, since the pointer from getenv need not stay valid
    // once TZ changes.
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Restores or removes TZ, then calls tzset again so later tests see the process's original zone.
  ~TScopedTimeZone() {
    if (m_old) {
      ::setenv("TZ", m_old->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // nullopt means TZ was unset, so the destructor unsets it rather than setting it to an empty
  // string.
  std::optional<std::string> m_old;
};

TEST(ClockTest, PdfDateTextTable) {
  struct Case {
    std::string_view name;
    LocalDateTime moment;
    std::string expected;
  };
  // Offsets in minutes become sign, hours and minutes: 330 gives +05'30' and -210 gives -03'30';
  // zero gives Z, and the seventh field (999 in one case) never appears in the text.
  const Case cases[] = {
      {"east of UTC", {2026, 3, 8, 14, 5, 9, 0, 60}, "D:20260308140509+01'00'"},
      {"west of UTC", {2026, 3, 8, 14, 5, 9, 0, -300}, "D:20260308140509-05'00'"},
      {"UTC", {2026, 3, 8, 14, 5, 9, 0, 0}, "D:20260308140509Z"},
      {"half-hour zone", {1999, 12, 31, 23, 59, 59, 999, 330}, "D:19991231235959+05'30'"},
      {"negative half-hour zone", {2001, 1, 2, 3, 4, 5, 0, -210}, "D:20010102030405-03'30'"},
      {"fifteen minutes past the hour", {2001, 1, 2, 0, 0, 0, 0, 345}, "D:20010102000000+05'45'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PdfDateText(c.moment), c.expected);
  }
}

TEST(ClockTest, LocalTimeFollowsTheZoneAndDaylightTime) {
  // A rule-based zone whose offset must come out as -300 in January and -240 in July.
  TScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  // 2026-01-15 12:00:00 UTC and 2026-07-15 12:00:00 UTC.
  const LocalDateTime winter = LocalDateTimeAt(1768478400);
  EXPECT_EQ(winter.utcOffsetMinutes, -300);
  // 12:00 UTC less five hours gives hour 7.
  EXPECT_EQ(winter.hour, 7);
  EXPECT_EQ(PdfDateText(winter), "D:20260115070000-05'00'");
  const LocalDateTime summer = LocalDateTimeAt(1784116800);
  EXPECT_EQ(summer.utcOffsetMinutes, -240);
  // In July, 12:00 UTC less four hours gives 08:00.
  EXPECT_EQ(PdfDateText(summer), "D:20260715080000-04'00'");
}

TEST(ClockTest, UtcZoneWritesZ) {
  TScopedTimeZone zone("UTC0");
  const std::string now = PdfDateTextNow();
  // The moment varies, so only the shape is checked: 17 characters, beginning with "D:" and ending
  // in Z.
  ASSERT_EQ(now.size(), std::string("D:20260308140509Z").size());
  EXPECT_EQ(now.substr(0, 2), "D:");
  EXPECT_EQ(now.back(), 'Z');
}

TEST(ClockTest, DayNumbers) {
  // Day 0 is 1899-12-30 at midnight and fractions are parts of a day: 14:24 is 0.6 of a day, so
  // 1900-01-01 14:24 gives 2.6.
  EXPECT_DOUBLE_EQ(DayNumber({1899, 12, 30, 0, 0, 0, 0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(DayNumber({1900, 1, 1, 14, 24, 0, 0, 0}), 2.6);
  EXPECT_DOUBLE_EQ(DayNumber({2000, 3, 1, 6, 0, 0, 0, 0}), 36586.25);
  // The zone does not enter the day number: it is the local wall clock.
  EXPECT_DOUBLE_EQ(DayNumber({2000, 3, 1, 6, 0, 0, 0, 120}), 36586.25);
  EXPECT_EQ(DayNumberText(36586.25), "36586.25");
  // A whole number is written with no fraction, and the long value is cut to 46089.5868634259.
  EXPECT_EQ(DayNumberText(46089.0), "46089");
  EXPECT_EQ(DayNumberText(46089.586863425924), "46089.5868634259");
}

}  // namespace
}  // namespace lq
