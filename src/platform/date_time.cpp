/*
 * Converts between calendar fields and the DateTime day count, with std::chrono's proleptic
 * Gregorian calendar doing the calendar arithmetic. encodeDate gives the whole days and encodeTime
 * gives the fraction, which callers add together. decodeDateTime splits a value back into all
 * seven fields. All three raise on out-of-range input rather than wrapping.
 */
#include "platform/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "platform/errors.h"

namespace td {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// 24 × 60 × 60 × 1000 milliseconds in a day.
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
constexpr sys_days kDayZero{std::chrono::year{1899} / std::chrono::December / 30};

// The day number of a proleptic Gregorian date in the 1899-12-30 count.
constexpr std::int64_t dayNumber(year_month_day date) {
  return (sys_days{date} - kDayZero).count();
}

// kFirstDay is negative because year 1 comes before day zero; these two bound what decodeDateTime
// accepts.
constexpr std::int64_t kFirstDay = dayNumber(std::chrono::year{1} / std::chrono::January / 1);
constexpr std::int64_t kLastDay = dayNumber(std::chrono::year{9999} / std::chrono::December / 31);

}  // namespace

DateTime encodeDate(int year, int month, int day) {
  // The range checks come first: chrono keeps a month or a day in 8 bits and would wrap.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
    throw DateEncodeError(year, month, day);
  }
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // ok() rejects a day past the end of its month, such as 31 in a 30-day month.
  if (!date.ok()) throw DateEncodeError(year, month, day);
  return static_cast<double>(dayNumber(date));
}

DateTime encodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    throw TimeEncodeError(hour, minute, second, millisecond);
  }
  const std::int64_t total =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  // 12:00:00.000 gives 43,200,000 / 86,400,000 = 0.5.
  return static_cast<double>(total) / kMillisecondsPerDay;
}

DateTimeFields decodeDateTime(DateTime value) {
  if (!std::isfinite(value) || value < static_cast<double>(kFirstDay) ||
      value >= static_cast<double>(kLastDay + 1)) {
    throw DateEncodeError(value);
  }
  const auto total = static_cast<std::int64_t>(std::llround(value * kMillisecondsPerDay));
  std::int64_t day = total / kMillisecondsPerDay;
  std::int64_t inDay = total % kMillisecondsPerDay;
  // Integer division truncates toward zero, so a negative total is moved to the floor day: -1.25
  // days is total -108,000,000, giving day -1 and inDay -21,600,000, which become day -2 and
  // 64,800,000 ms, that is 18:00.
  if (inDay < 0) {
    inDay += kMillisecondsPerDay;
    --day;
  }
  // A value just below kLastDay + 1 passes the first check but can round up to the next midnight,
  // past the last day.
  if (day > kLastDay) throw DateEncodeError(value);

  const year_month_day date{kDayZero + std::chrono::days{day}};
  DateTimeFields fields;
  fields.year = static_cast<int>(date.year());
  fields.month = static_cast<int>(static_cast<unsigned>(date.month()));
  fields.day = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.millisecond = static_cast<int>(inDay % 1000);
  inDay /= 1000;
  fields.second = static_cast<int>(inDay % 60);
  inDay /= 60;
  fields.minute = static_cast<int>(inDay % 60);
  fields.hour = static_cast<int>(inDay / 60);
  return fields;
}

}  // namespace td
