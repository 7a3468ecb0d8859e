#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A time value is an OLE automation date in local time: days since 1899-12-30, the fraction being
// the time of day. Valid from year 100 to 9999.
using TimeValue = double;

struct DateTimeParts {
  int year = 1899;
  int month = 12;  // 1-12
  int day = 30;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 6;  // 0 Sunday .. 6 Saturday; filled by timeValueToParts, ignored on the way back
};

// The current local time in whole seconds (no milliseconds).
TimeValue nowTimeValue();

// Broken-down time of a value, rounded to the millisecond; nothing for NaN or a value out of range.
std::optional<DateTimeParts> timeValueToParts(TimeValue time);
// The value of a broken-down time (fields out of their ranges carry over, as in mktime). Any field
// values give a finite value; one outside the valid years converts back to nothing.
TimeValue partsToTimeValue(const DateTimeParts& parts);
TimeValue makeTimeValue(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0);

// Local time value <-> Unix seconds, through the machine's time zone.
TimeValue unixSecondsToTimeValue(std::int64_t seconds);
std::int64_t timeValueToUnixSeconds(TimeValue time);

// Date and time in the program's fixed styles: style 0 Chinese ("yyyy年MM月dd日 hh时mm分ss秒"),
// 1 with "-" and ":", 2 with "/", 3 digits only; any other style counts as 0. Parts: 0 date and time,
// 1 date, 2 month-day, 3 time, 4 hours-minutes, 5 minutes-seconds; any other part counts as 0.
// No time means now. Hours run 0-23 when the locale shows a 24-hour clock, else 1-12 without AM/PM.
std::string formatDateTime(std::optional<TimeValue> time = std::nullopt, int style = 0, int part = 0);

// Whether the user's locale (LC_ALL, else LC_TIME, else LANG) shows a 24-hour clock.
bool isClock24Hour();
// Forces the answer of isClock24Hour for this process; nothing goes back to the locale.
void overrideClock24Hour(std::optional<bool> value);

// The time formatted by a date pattern (d dd ddd dddd M MM MMM MMMM y yy yyyy) followed by a time
// pattern (h hh H HH m mm s ss t tt). Text in single quotes, and every other character, stands
// for itself. A date or time pattern shorter than 3 characters gives nothing. Empty for a value that
// can't be converted.
std::string formatDateTimePattern(TimeValue time, std::string_view datePattern, std::string_view timePattern);

// The open API's timestamp: Unix time in milliseconds (whole seconds then the three millisecond
// digits, "000" for now), or its first 10 characters when secondsOnly. No time means now.
std::string makeOpenApiTimestamp(std::optional<TimeValue> time = std::nullopt, bool secondsOnly = false);

// A marketplace time text in readable local form: 10 characters are Unix seconds, shown as
// "yyyy-M-dd HH:mm:ss"; anything else is read as a millisecond number, shown as "2016-12-5 14:03:07";
// the empty text when it is no number.
std::string formatTimestamp(std::string_view text);
