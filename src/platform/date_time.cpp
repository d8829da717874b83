#include "platform/date_time.h"

#include <cmath>
#include <cstdint>

#include "platform/errors.h"

namespace td {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// Day number of 1 January 1970 in the 1899-12-30 count.
constexpr std::int64_t kUnixEpochDay = 25'569;

// Days since 1 January 1970 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

const std::int64_t kFirstDay = daysFromCivil(1, 1, 1) + kUnixEpochDay;
const std::int64_t kLastDay = daysFromCivil(9999, 12, 31) + kUnixEpochDay;

}  // namespace

bool isLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

DateTime encodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month)) {
    throw DateEncodeError(year, month, day);
  }
  return static_cast<double>(
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochDay);
}

DateTime encodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    throw TimeEncodeError(hour, minute, second, millisecond);
  }
  const std::int64_t total =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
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
  if (inDay < 0) {
    inDay += kMillisecondsPerDay;
    --day;
  }
  if (day > kLastDay) throw DateEncodeError(value);

  DateTimeFields fields;
  civilFromDays(day - kUnixEpochDay, fields.year, fields.month, fields.day);
  fields.millisecond = static_cast<int>(inDay % 1000);
  inDay /= 1000;
  fields.second = static_cast<int>(inDay % 60);
  inDay /= 60;
  fields.minute = static_cast<int>(inDay % 60);
  fields.hour = static_cast<int>(inDay / 60);
  return fields;
}

}  // namespace td
