/*
 * Converts between OLE-style local time values, broken-down date parts, Unix seconds and display
 * text. Calendar arithmetic runs on proleptic Gregorian day counts from 1970-01-01 (daysFromCivil,
 * civilFromDays), shifted by kUnixEpochOleDay to the OLE epoch, while Unix seconds pass through
 * the C library's localtime_r and mktime, so they follow the machine's time zone. Formatting turns
 * a value into parts, rounds it to the second and walks Windows-style date and time patterns in
 * applyPattern. formatTimestamp reads marketplace text either as Unix seconds or as a millisecond
 * number, which it renders the way a script engine's Date would and then reorders.
 */
#include "util/datetime.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <atomic>
#include <vector>

#include "util/display_locale.h"
#include "util/text.h"

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kUnixEpochOleDay = 25569;  // 1970-01-01 as days since 1899-12-30
constexpr double kMinTimeValue = -657434.0;       // 0100-01-01
constexpr double kMaxTimeValue = 2958466.0;       // 10000-01-01, excluded

// Rounds toward negative infinity, unlike C++ division: floorDiv(-1, 7) is -1, not 0, and
// floorMod(-1, 7) is 6, so dates and times before an epoch land on the right day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Counts years from March, so February's leap day ends the year; 146097 is the day count of 400
  // Gregorian years, and 719468 moves the count's origin to 1970-01-01.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Year of the 400-year era from its day; the correction terms remove the leap days for every
  // 4th, 100th and 400th year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Days since 1899-12-30 plus milliseconds of the day as an OLE date: before the epoch the integer
// part counts back while the fraction still counts forward within the day.
TimeValue oleValue(std::int64_t days, std::int64_t msOfDay) {
  const double frac = static_cast<double>(msOfDay) / kMsPerDay;
  // Example: days -1 with 06:00 gives -1.25, meaning 1899-12-29 06:00; timeValueToParts reads it
  // back with trunc and fabs.
  return days >= 0 ? days + frac : days - frac;
}

DateTimeParts partsFromTm(const std::tm& tm) {
  DateTimeParts p;
  p.year = tm.tm_year + 1900;
  p.month = tm.tm_mon + 1;
  p.day = tm.tm_mday;
  p.hour = tm.tm_hour;
  p.minute = tm.tm_min;
  p.second = tm.tm_sec;
  p.dayOfWeek = tm.tm_wday;
  return p;
}

std::optional<std::int64_t> mktimeOf(const DateTimeParts& p) {
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime also returns -1 for the last second before the epoch, so a result on 1969-12-31 is
  // taken as a real time rather than an error.
  if (t == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
    return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::optional<std::tm> localTm(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::nullopt;
  return tm;
}

// Atomic so overrideClock24Hour and isClock24Hour can run on different threads.
std::atomic<int> gClockOverride{-1};  // -1 none, 0 12-hour, 1 24-hour

bool chineseLocale() { return userTimeLocale().starts_with("zh"); }

std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Length of the run of `c` at i in the pattern.
size_t runLength(std::string_view s, size_t i) {
  size_t n = 1;
  while (i + n < s.size() && s[i + n] == s[i]) ++n;
  return n;
}

constexpr const char* kDayNamesEn[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNamesEn[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNamesZh[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
constexpr const char* kDayShortZh[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
constexpr const char* kMonthNamesZh[] = {"一月", "二月", "三月", "四月",   "五月",   "六月",
                                         "七月", "八月", "九月", "十月", "十一月", "十二月"};

// One pattern in the manner of the Windows date or time format calls: letters of the other kind,
// quoted text and every other character are copied. Double-byte characters are copied whole, so a
// second byte that looks like a letter is never read as one.
std::string applyPattern(const DateTimeParts& p, std::string_view pattern, bool datePattern) {
  const bool zh = chineseLocale();
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    // A lead byte at the last position has no second byte and falls through to be handled as a
    // single character.
    if (isGbkLeadByte(static_cast<unsigned char>(c)) && i + 1 < pattern.size()) {
      out.append(pattern.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '\'') {
      ++i;
      while (i < pattern.size()) {
        // Two quotes inside quoted text stand for one quote; a single quote ends the quoted run,
        // and an unclosed quote runs to the end of the pattern.
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        const size_t n = isGbkLeadByte(static_cast<unsigned char>(pattern[i])) && i + 1 < pattern.size() ? 2 : 1;
        out.append(pattern.substr(i, n));
        i += n;
      }
      continue;
    }
    // Whole runs are consumed, so "dddd" is one token; runs of four or more letters all take the
    // longest form.
    const size_t n = runLength(pattern, i);
    bool used = true;
    if (datePattern && c == 'd') {
      if (n == 1) out += std::to_string(p.day);
      else if (n == 2) out += twoDigits(p.day);
      else if (n == 3) out += zh ? kDayShortZh[p.dayOfWeek] : std::string(kDayNamesEn[p.dayOfWeek], 3);
      else out += zh ? kDayNamesZh[p.dayOfWeek] : kDayNamesEn[p.dayOfWeek];
    } else if (datePattern && c == 'M') {
      if (n == 1) out += std::to_string(p.month);
      else if (n == 2) out += twoDigits(p.month);
      else if (n == 3) out += zh ? std::to_string(p.month) + "月" : std::string(kMonthNamesEn[p.month - 1], 3);
      else out += zh ? kMonthNamesZh[p.month - 1] : kMonthNamesEn[p.month - 1];
    } else if (datePattern && c == 'y') {
      if (n == 1) out += std::to_string(p.year % 100);
      else if (n == 2) out += twoDigits(p.year % 100);
      else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d", p.year);
        out += buf;
      }
    } else if (!datePattern && (c == 'h' || c == 'H')) {
      const int h = c == 'H' ? p.hour : (p.hour % 12 == 0 ? 12 : p.hour % 12);
      out += n == 1 ? std::to_string(h) : twoDigits(h);
    } else if (!datePattern && (c == 'm' || c == 's')) {
      const int v = c == 'm' ? p.minute : p.second;
      out += n == 1 ? std::to_string(v) : twoDigits(v);
    } else if (!datePattern && c == 't') {
      const std::string marker = zh ? (p.hour < 12 ? "上午" : "下午") : (p.hour < 12 ? "AM" : "PM");
      // With one "t", the English marker is cut to "A" or "P" and the Chinese one to its first two
      // bytes.
      out += n == 1 ? marker.substr(0, zh ? 2 : 1) : marker;
    } else {
      // A letter of the other kind (say "d" in a time pattern) is copied one character at a time.
      used = false;
    }
    if (used) {
      i += n;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// ECMAScript ToNumber of a string, as setTime sees its argument.
double scriptToNumber(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  // Blank or all-whitespace text counts as 0, not NaN.
  if (s.empty()) return 0;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Hex takes no sign and no fraction: "0x1F" gives 31, "0xG" NaN; "0x" alone fails below on the
  // "x".
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    double v = 0;
    for (char c : s.substr(2)) {
      int d;
      if (isDigit(c)) d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return NAN;
      v = v * 16 + d;
    }
    return v;
  }
  bool negative = false;
  std::string_view body = s;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == "Infinity") return negative ? -INFINITY : INFINITY;
  size_t i = 0, digits = 0;
  while (i < body.size() && isDigit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && isDigit(body[i])) ++i, ++digits;
  }
  // At least one digit is needed on either side of the point: ".5" and "5." are numbers, "." is
  // NaN.
  if (digits == 0) return NAN;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++expDigits;
    if (expDigits == 0) return NAN;
  }
  // Any trailing character, such as "12px", makes the whole text NaN.
  if (i != body.size()) return NAN;
  // The C locale keeps "." as the decimal point whatever the user's locale says.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string number(body);
  const double v = strtod_l(number.c_str(), nullptr, cLocale);
  return negative ? -v : v;
}

// What a script engine's Date toString gives for a millisecond time: "Mon Dec 5 14:03:07 UTC+0800 2016",
// or "NaN" for an invalid date.
std::string scriptDateText(double ms) {
  // 8.64e15 ms is the largest time a script Date holds; beyond it, the result is "NaN".
  if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) return "NaN";
  const auto whole = static_cast<std::int64_t>(std::trunc(ms));
  // floorDiv keeps times just before 1970 on the earlier second: -1 ms is second -1.
  const auto tm = localTm(floorDiv(whole, 1000));
  if (!tm) return "NaN";
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string zone = "UTC";
  // tm_gmtoff is in seconds east of UTC; 28800 gives 480 minutes, written "+0800". A zero offset
  // leaves plain "UTC".
  const long offset = tm->tm_gmtoff / 60;
  if (offset != 0) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c%02ld%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    zone += buf;
  }
  const long long year = tm->tm_year + 1900LL;
  // Years at or below zero count back from 1 B.C.: year 0 is "1 B.C.", year -1 is "2 B.C.".
  const std::string yearText = year > 0 ? std::to_string(year) : std::to_string(1 - year) + " B.C.";
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d %s %s", kWeekdays[tm->tm_wday], kMonths[tm->tm_mon],
                tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, zone.c_str(), yearText.c_str());
  return buf;
}

// Leading integer of a text ("123abc" -> 123, no digits -> 0).
std::int64_t leadingInteger(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return negative ? -v : v;
}

}  // namespace

TimeValue nowTimeValue() { return unixSecondsToTimeValue(static_cast<std::int64_t>(std::time(nullptr))); }

std::optional<DateTimeParts> timeValueToParts(TimeValue time) {
  // The range check keeps civilFromDays and the int casts within years 100 to 9999.
  if (!std::isfinite(time) || time < kMinTimeValue || time >= kMaxTimeValue) return std::nullopt;
  std::int64_t days = static_cast<std::int64_t>(std::trunc(time));
  // The fraction's absolute value is the time of day for either sign of the integer part, as
  // oleValue wrote it.
  std::int64_t ms = std::llround(std::fabs(time - static_cast<double>(days)) * kMsPerDay);
  // Rounding can reach a full day (0.9999999 of a day rounds to 86400000 ms); that moves to the
  // next day at 00:00.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++days;
  }
  DateTimeParts p;
  const std::int64_t unixDays = days - kUnixEpochOleDay;
  civilFromDays(unixDays, p.year, p.month, p.day);
  // 1970-01-01 was a Thursday (4), so unixDays 0 gives 4 and unixDays -1 gives 3.
  p.dayOfWeek = static_cast<int>(floorMod(unixDays + 4, 7));
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

TimeValue partsToTimeValue(const DateTimeParts& p) {
  // In 64 bits, so any int field carries over without overflow (month INT_MIN included).
  const std::int64_t monthIndex = static_cast<std::int64_t>(p.month) - 1;
  // Months beyond 1-12 move whole years: month 14 becomes February of the next year, month 0
  // December of the year before.
  const std::int64_t year = p.year + floorDiv(monthIndex, 12);
  const int month = static_cast<int>(floorMod(monthIndex, 12)) + 1;
  const std::int64_t ms = ((static_cast<std::int64_t>(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  // Days and negative or oversized time fields carry into the day count: day 0 is the last day of
  // the previous month, and hour -1 on day 1 is 23:00 on the day before.
  const std::int64_t days = daysFromCivil(year, month, 1) + p.day - 1 + kUnixEpochOleDay + floorDiv(ms, kMsPerDay);
  return oleValue(days, floorMod(ms, kMsPerDay));
}

TimeValue makeTimeValue(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  return partsToTimeValue({year, month, day, hour, minute, second, millisecond, 0});
}

TimeValue unixSecondsToTimeValue(std::int64_t seconds) {
  // Local parts come from localtime_r, so the result follows the machine's time zone and carries
  // no milliseconds.
  const auto tm = localTm(seconds);
  if (!tm) return NAN;
  return partsToTimeValue(partsFromTm(*tm));
}

std::int64_t timeValueToUnixSeconds(TimeValue time) {
  const auto parts = timeValueToParts(time);
  // Out-of-range values and mktime failures both give 0.
  if (!parts) return 0;
  return mktimeOf(*parts).value_or(0);
}

bool isClock24Hour() {
  const int forced = gClockOverride.load();
  if (forced >= 0) return forced == 1;
  const std::string name = userTimeLocale();
  // Territories whose usual clock shows AM/PM; every other locale, C and POSIX included, counts 24 hours.
  static constexpr std::string_view k12Hour[] = {"en_US", "en_AU", "en_CA", "en_NZ", "en_PH", "en_IN",
                                                 "zh_TW", "ko_KR", "hi_IN", "ar_SA", "ar_EG", "es_MX", "es_US"};
  // Prefix match, so "en_US.UTF-8" counts as 12-hour while "en_GB" does not.
  for (auto prefix : k12Hour)
    if (name.substr(0, prefix.size()) == prefix) return false;
  return true;
}

void overrideClock24Hour(std::optional<bool> value) { gClockOverride = value ? (*value ? 1 : 0) : -1; }

std::string formatDateTime(std::optional<TimeValue> time, int style, int part) {
  struct Patterns {
    const char *date, *time, *monthDay, *hoursMinutes, *minutesSeconds;
  };
  static constexpr Patterns kStyles[] = {
      {"yyyy年MM月dd日 ", "hh时mm分ss秒", "MM月dd日", "hh时mm分", "mm分ss秒"},
      {"yyyy-MM-dd ", "hh:mm:ss", "MM-dd", "hh:mm", "mm:ss"},
      {"yyyy/MM/dd ", "hh/mm/ss", "MM/dd", "hh/mm", "mm/ss"},
      {"yyyyMMdd", "hhmmss", "MMdd", "hhmm", "mmss"},
  };
  // Each style's date pattern ends in a space or not, so date and time run together or stay apart
  // when both are shown.
  const Patterns& s = kStyles[(style >= 0 && style <= 3) ? style : 0];
  std::string datePattern, timePattern;
  switch (part) {
    // The trailing space is only needed before a time, so the date alone drops it.
    case 1: datePattern = trimBlanks(s.date); break;
    case 2: datePattern = s.monthDay; break;
    case 3: timePattern = s.time; break;
    case 4: timePattern = s.hoursMinutes; break;
    case 5: timePattern = s.minutesSeconds; break;
    default:
      datePattern = s.date;
      timePattern = s.time;
  }
  // Only "hh" is swapped; the 12-hour form has no "t", so it shows 1-12 without AM or PM.
  if (isClock24Hour()) timePattern = replaceText(timePattern, "hh", "HH");
  return formatDateTimePattern(time ? *time : nowTimeValue(), datePattern, timePattern);
}

std::string formatDateTimePattern(TimeValue time, std::string_view datePattern, std::string_view timePattern) {
  auto parts = timeValueToParts(time);
  if (!parts) return {};
  // Shown to the second, rounded as the system time conversion does.
  if (parts->millisecond >= 500) {
    // Rounding goes through partsToTimeValue so the extra second carries: 23:59:59.600 becomes
    // 00:00:00 the next day. If the rounded value falls out of range, the unrounded parts are
    // kept.
    if (auto up = timeValueToParts(partsToTimeValue({parts->year, parts->month, parts->day, parts->hour,
                                                     parts->minute, parts->second + 1, 0, 0})))
      parts = up;
  }
  parts->millisecond = 0;
  std::string out;
  // "yyyyMMdd" and the other fixed patterns are long enough; one- or two-character patterns such
  // as "hh" are dropped entirely.
  if (datePattern.size() >= 3) out += applyPattern(*parts, datePattern, true);
  if (timePattern.size() >= 3) out += applyPattern(*parts, timePattern, false);
  return out;
}

std::string makeOpenApiTimestamp(std::optional<TimeValue> time, bool secondsOnly) {
  std::int64_t seconds = 0;
  int millis = 0;
  if (!time) {
    seconds = static_cast<std::int64_t>(std::time(nullptr));
  } else {
    const auto parts = timeValueToParts(*time);
    if (!parts) return {};
    // Time values are local, so mktime applies the machine's time zone to get Unix seconds.
    const auto t = mktimeOf(*parts);
    if (!t) return {};
    seconds = *t;
    millis = parts->millisecond;
  }
  char ms[8];
  std::snprintf(ms, sizeof ms, "%03d", millis);
  const std::string text = std::to_string(seconds) + ms;
  // The first 10 characters are the seconds for times from 2001 to 2286; "1480917787000" becomes
  // "1480917787".
  return secondsOnly ? text.substr(0, 10) : text;
}

std::string formatTimestamp(std::string_view text) {
  // A missing value would read as time 0 (1970); show nothing instead.
  if (trimBlanks(text).empty()) return {};
  // The length test uses the raw text, and leadingInteger stops at the first non-digit.
  if (text.size() == 10) {
    const TimeValue t = unixSecondsToTimeValue(leadingInteger(text));
    return formatDateTimePattern(t, "yyyy-M-dd ", isClock24Hour() ? "HH:mm:ss" : "hh:mm:ss");
  }
  // The script-style text splits into weekday, month, day, time, zone and year; "NaN" gives one
  // part and thus the empty text. Example: "1480917787000" at UTC+0800 gives "Mon Dec 5 14:03:07
  // UTC+0800 2016", returned as "2016-12-5 14:03:07".
  const std::vector<std::string> parts = splitText(scriptDateText(scriptToNumber(text)), " ");
  if (parts.size() < 6) return {};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string month = parts[1];
  for (int i = 0; i < 12; ++i)
    if (month == kMonths[i]) month = std::to_string(i + 1);
  return parts[5] + "-" + month + "-" + parts[2] + " " + parts[3];
}
