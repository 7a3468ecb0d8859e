/*
 * Tests the date and time helpers: numeric style and part formatting, letter-pattern formatting,
 * day-count time values with their parts and Unix seconds, open API timestamps, and the formatting
 * of numeric timestamp texts. Expected texts assume the Asia/Shanghai zone (UTC+8). Some tests
 * change TZ, LC_ALL or the clock override, so the fixture resets the override and the zone after
 * each test, and the locale tests put LC_ALL back themselves.
 */
#include "util/datetime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Pins the clock style and restores the time zone the test main set.
class DateTime : public testing::Test {
 protected:
  // Runs after every test, so an override or zone change never leaks into the next one; tzset is
  // needed because setenv alone does not make the C library reread TZ.
  void TearDown() override {
    overrideClock24Hour(std::nullopt);
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
  // A Monday, as the dayOfWeek check on the same date shows.
  const TimeValue sample = makeTimeValue(2016, 12, 5, 14, 3, 7);
};

}  // namespace

// Read from the rows: style 1 uses dashes, 3 bare digits, 0 Chinese units and 2 slashes; part 1 is
// the date, 2 month and day, 3 the time, 4 hour and minute, 5 minute and second, and 0 everything.
TEST_F(DateTime, StylesAndPartsOnA24HourClock) {
  overrideClock24Hour(true);
  struct Case {
    int style, part;
    std::string expected;
  } cases[] = {
      {1, 0, "2016-12-05 14:03:07"},
      {1, 1, "2016-12-05"},
      {3, 1, "20161205"},
      {3, 0, "20161205140307"},
      {0, 0, "2016年12月05日 14时03分07秒"},
      {0, 2, "12月05日"},
      {2, 4, "14/03"},
      {2, 5, "03/07"},
      {1, 3, "14:03:07"},
      {7, 0, "2016年12月05日 14时03分07秒"},   // unknown style counts as 0
      {1, 9, "2016-12-05 14:03:07"},           // unknown part counts as 0
      {-1, 1, "2016年12月05日"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatDateTime(sample, c.style, c.part), c.expected) << c.style << "/" << c.part;
}

// The compact style 3 also takes the 12-hour hour, so 14:03:07 turns into 020307 with nothing to
// tell afternoon apart.
TEST_F(DateTime, TwelveHourClockHasNoMarker) {
  overrideClock24Hour(false);
  EXPECT_EQ(formatDateTime(sample, 1, 3), "02:03:07");
  EXPECT_EQ(formatDateTime(makeTimeValue(2016, 12, 5, 0, 3, 7), 1, 4), "12:03");
  EXPECT_EQ(formatDateTime(sample, 3, 0), "20161205020307");
}

// Without an override, en_US gives a 12-hour clock while zh_CN.GBK and C give 24 hours; once set,
// the override wins over the locale.
TEST_F(DateTime, ClockFollowsTheLocale) {
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_FALSE(isClock24Hour());
  setenv("LC_ALL", "zh_CN.GBK", 1);
  EXPECT_TRUE(isClock24Hour());
  setenv("LC_ALL", "C", 1);
  EXPECT_TRUE(isClock24Hour());
  overrideClock24Hour(false);
  EXPECT_FALSE(isClock24Hour());
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
}

// Single letters print unpadded and doubled ones padded, yy is the two-digit year, and quoted text
// is literal with '' as an apostrophe; the date and time results are joined with no separator, so
// 5/3/16 and 9:3:7 run together.
TEST_F(DateTime, PatternLetters) {
  const TimeValue t = makeTimeValue(2016, 3, 5, 9, 3, 7);
  struct Case {
    std::string date, time, expected;
  } cases[] = {
      {"d/M/y", "h:m:s", "5/3/169:3:7"},
      {"dd.MM.yy", "HH-mm-ss", "05.03.1609-03-07"},
      {"'d' yyyy", "", "d 2016"},
      {"yyyy 'it''s'", "", "2016 it's"},
      {"妝yyyy", "晄ss", "妝2016晄07"},   // second bytes 'y' and 's' are no pattern letters
      {"dd", "ss", ""},                    // patterns under 3 characters give nothing
      {"", "tt hh", "AM 09"},
      {"", "t h:mm", "A 9:03"},
      {"ddd MMM", "", "Sat Mar"},
      {"dddd MMMM", "", "Saturday March"},
  };
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  setenv("LC_ALL", "en_US.UTF-8", 1);
  for (const auto& c : cases) EXPECT_EQ(formatDateTimePattern(t, c.date, c.time), c.expected) << c.date << c.time;
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  EXPECT_EQ(formatDateTimePattern(makeTimeValue(2016, 3, 5, 15, 0, 0), "dddd", "tt h"), "星期六下午 3");
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
  EXPECT_EQ(formatDateTimePattern(1e9, "yyyy-MM-dd", ""), "");   // out of range
}

// A time value counts days from 1899-12-30, with the time of day as the fraction: 1900-01-01 12:00
// is 2 days plus half a day, 2.5.
TEST_F(DateTime, TimeValuesRoundTrip) {
  EXPECT_DOUBLE_EQ(makeTimeValue(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(makeTimeValue(1900, 1, 1, 12), 2.5);
  // The integer part -1 picks 1899-12-29 and the .25 adds six hours, so the value is not -1 +
  // 0.25.
  EXPECT_DOUBLE_EQ(makeTimeValue(1899, 12, 29, 6), -1.25);   // fraction counts forward before the epoch
  const auto p = timeValueToParts(makeTimeValue(2016, 12, 5, 14, 3, 7, 250));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->year, 2016);
  EXPECT_EQ(p->month, 12);
  EXPECT_EQ(p->day, 5);
  EXPECT_EQ(p->hour, 14);
  EXPECT_EQ(p->second, 7);
  EXPECT_EQ(p->millisecond, 250);
  EXPECT_EQ(p->dayOfWeek, 1);
  EXPECT_FALSE(timeValueToParts(std::nan("")));
  // Fields out of their ranges carry over, to the extremes of int: a value far outside the valid
  // years, which then converts to nothing.
  EXPECT_DOUBLE_EQ(makeTimeValue(2016, 13, 1), makeTimeValue(2017, 1, 1));
  EXPECT_DOUBLE_EQ(makeTimeValue(2016, -11, 1), makeTimeValue(2015, 1, 1));
  EXPECT_DOUBLE_EQ(makeTimeValue(2016, 1, 0), makeTimeValue(2015, 12, 31));
  for (const int extreme : {INT_MIN, INT_MAX}) {
    SCOPED_TRACE(extreme);
    for (const TimeValue v : {makeTimeValue(2016, extreme, 1), makeTimeValue(extreme, extreme, extreme, extreme, extreme, extreme, extreme)}) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_FALSE(timeValueToParts(v));
      EXPECT_EQ(formatDateTime(v), "");
    }
  }
  // 1480917787 is the sample's Unix time when read as UTC+8.
  EXPECT_EQ(timeValueToUnixSeconds(sample), 1480917787);
  EXPECT_DOUBLE_EQ(unixSecondsToTimeValue(1480917787), sample);
  const double now = nowTimeValue();
  EXPECT_EQ(now, unixSecondsToTimeValue(timeValueToUnixSeconds(now)));   // whole seconds
}

// The two-second margin allows for the clock ticking between std::time and the call.
TEST_F(DateTime, OpenApiTimestamp) {
  const long long before = static_cast<long long>(std::time(nullptr));
  const std::string now = makeOpenApiTimestamp();
  ASSERT_EQ(now.size(), 13u);
  EXPECT_EQ(now.substr(10), "000");
  EXPECT_GE(std::stoll(now.substr(0, 10)), before);
  EXPECT_LE(std::stoll(now.substr(0, 10)), before + 2);
  EXPECT_EQ(makeOpenApiTimestamp(std::nullopt, true).size(), 10u);

  // 08:00:05 at UTC+8 is 5 Unix seconds, so 5000 milliseconds.
  const TimeValue early = makeTimeValue(1970, 1, 1, 8, 0, 5);
  EXPECT_EQ(makeOpenApiTimestamp(early), "5000");
  // With the seconds flag a stamp this short comes back unchanged, while the 13-digit stamp below
  // loses its last three digits.
  EXPECT_EQ(makeOpenApiTimestamp(early, true), "5000");
  EXPECT_EQ(makeOpenApiTimestamp(makeTimeValue(2016, 12, 5, 14, 3, 7, 250)), "1480917787250");
  EXPECT_EQ(makeOpenApiTimestamp(makeTimeValue(2016, 12, 5, 14, 3, 7, 250), true), "1480917787");
}

TEST_F(DateTime, OpenApiTimestampIsUnixTimeInAnyZone) {
  setenv("TZ", "UTC", 1);
  tzset();
  const long long before = static_cast<long long>(std::time(nullptr));
  const long long stamp = std::stoll(makeOpenApiTimestamp(std::nullopt, true));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, before + 2);
  // A local time value is read in the machine's zone: 08:00:05 on a UTC clock is eight hours later.
  EXPECT_EQ(makeOpenApiTimestamp(makeTimeValue(1970, 1, 1, 8, 0, 5)), "28805000");
}

// The ten-digit texts are read as seconds; the other numbers are read as milliseconds, so 0x10 is
// 16 ms and -1000 is one second before the epoch, 07:59:59 at UTC+8.
TEST_F(DateTime, FormatTimestamp) {
  overrideClock24Hour(true);
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"1457139787", "2016-3-05 09:03:07"},      // seconds: month unpadded, day padded
      {"1480917787", "2016-12-05 14:03:07"},
      {"1480917787000", "2016-12-5 14:03:07"},   // milliseconds: the script date parts
      {"1457139787000", "2016-3-5 09:03:07"},
      {"1480917787999.9", "2016-12-5 14:03:07"},
      {" 1480917787000 ", "2016-12-5 14:03:07"},
      {"0x10", "1970-1-1 08:00:00"},
      {"-1000", "1970-1-1 07:59:59"},
      {"abc", ""},                                // no number: NaN
      {"12ab", ""},
      {"9e15", ""},                               // beyond the date range
      {"Infinity", ""},
      {"", ""},
      {"  ", ""},
      {"          ", ""},                       // ten blanks: no seconds either
  };
  for (const auto& c : cases) EXPECT_EQ(formatTimestamp(c.text), c.expected) << c.text;
  // Only the seconds path follows the 12-hour override.
  overrideClock24Hour(false);
  EXPECT_EQ(formatTimestamp("1480917787"), "2016-12-05 02:03:07");
  EXPECT_EQ(formatTimestamp("1480917787000"), "2016-12-5 14:03:07");   // the script date keeps 24 hours
}
