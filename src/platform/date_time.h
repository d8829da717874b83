#pragma once

#include <string>

namespace td {

// A date-time is a count of days since 30 December 1899; the fraction is the time of day.
// Dates before then count linearly: the day is floor(value) and the fraction is the time.
using DateTime = double;

struct DateTimeFields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Raise DateEncodeError / TimeEncodeError for fields that make no date (years 1 to 9999) or
// no time of day.
DateTime encodeDate(int year, int month, int day);
DateTime encodeTime(int hour, int minute, int second, int millisecond);

// Rounds the value to the millisecond before splitting it, so a value a hair below midnight
// is the next day. Raises DateEncodeError for NaN, infinities and values outside the years 1
// to 9999.
DateTimeFields decodeDateTime(DateTime value);

}  // namespace td
