/*
 * Checks the day-number date form. A date is a count of days from 30 December 1899, and the time
 * of day is the fraction, for the years 1 to 9999. encodeDate and encodeTime must throw on
 * impossible fields, and decodeDateTime must round to the millisecond before it splits the value.
 * decodeDateTime must also refuse values outside the range. The last test walks every day of the
 * range against a calendar counted by the test itself.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/errors.h"

namespace td {
namespace {

TEST(DateTime, KnownDayNumbers) {
  EXPECT_EQ(encodeDate(1899, 12, 30), 0.0);
  // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2.
  EXPECT_EQ(encodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(encodeDate(2024, 1, 31), 45322.0);
  EXPECT_EQ(encodeDate(1899, 12, 29), -1.0);
  EXPECT_EQ(encodeDate(1, 1, 1), -693593.0);
  EXPECT_EQ(encodeDate(9999, 12, 31), 2958465.0);
  // 2000 is divisible by 400, so it is a leap year.
  EXPECT_EQ(encodeDate(2000, 2, 29), 36585.0);
}

TEST(DateTime, RejectsImpossibleDatesAndTimes) {
  EXPECT_THROW(encodeDate(2024, 2, 30), DateEncodeError);
  EXPECT_THROW(encodeDate(2023, 2, 29), DateEncodeError);
  // 1900 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_THROW(encodeDate(1900, 2, 29), DateEncodeError);
  EXPECT_THROW(encodeDate(2024, 13, 1), DateEncodeError);
  EXPECT_THROW(encodeDate(0, 1, 1), DateEncodeError);
  EXPECT_THROW(encodeDate(10000, 1, 1), DateEncodeError);
  EXPECT_THROW(encodeDate(2024, 1, 0), DateEncodeError);
  // The valid ranges are hours 0 to 23, minutes and seconds 0 to 59, and milliseconds 0 to 999.
  EXPECT_THROW(encodeTime(24, 0, 0, 0), TimeEncodeError);
  EXPECT_THROW(encodeTime(0, 60, 0, 0), TimeEncodeError);
  EXPECT_THROW(encodeTime(0, 0, 60, 0), TimeEncodeError);
  EXPECT_THROW(encodeTime(0, 0, 0, 1000), TimeEncodeError);
  EXPECT_THROW(encodeTime(-1, 0, 0, 0), TimeEncodeError);
}

TEST(DateTime, DecodeRoundsToTheMillisecondFirst) {
  // 08:05:10 cannot be held exactly; truncating would give 08:05:09.999.
  DateTimeFields fields = decodeDateTime(45322 + 29110.0 / 86400);
  EXPECT_EQ(fields.year, 2024);
  EXPECT_EQ(fields.month, 1);
  EXPECT_EQ(fields.day, 31);
  EXPECT_EQ(fields.hour, 8);
  EXPECT_EQ(fields.minute, 5);
  EXPECT_EQ(fields.second, 10);
  EXPECT_EQ(fields.millisecond, 0);

  // A hair below midnight is midnight of the next day.
  fields = decodeDateTime(45322 + (1.0 - 1e-10));
  EXPECT_EQ(fields.day, 1);
  EXPECT_EQ(fields.month, 2);
  EXPECT_EQ(fields.hour, 0);
}

TEST(DateTime, LinearBeforeTheEpoch) {
  // -0.75 is 29 December 1899 at 06:00: the day is floor(value), the fraction the time.
  const DateTimeFields fields = decodeDateTime(-0.75);
  EXPECT_EQ(fields.year, 1899);
  EXPECT_EQ(fields.month, 12);
  EXPECT_EQ(fields.day, 29);
  EXPECT_EQ(fields.hour, 6);
  // -693593 + 0.5 = -693592.5. Its floor is -693593, which is 1 January of year 1, and the
  // remaining 0.5 is noon.
  const DateTimeFields first = decodeDateTime(encodeDate(1, 1, 1) + encodeTime(12, 0, 0, 0));
  EXPECT_EQ(first.year, 1);
  EXPECT_EQ(first.hour, 12);
}

TEST(DateTime, DecodeRejectsValuesWithoutADate) {
  // -693594 is the day before 1 January of year 1, and 2958466 is the day after 31 December 9999.
  const double bad[] = {std::nan(""),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        -693594.0,
                        2958466.0,
                        1e300};
  for (double value : bad) {
    SCOPED_TRACE(value);
    EXPECT_THROW(decodeDateTime(value), DateEncodeError);
  }
  // The last millisecond of 9999 would round into the year 10000.
  EXPECT_THROW(decodeDateTime(2958466.0 - 1e-10), DateEncodeError);
}

// Every day of the years 1 to 9999, counted by an odometer of its own: each date encodes to
// the next day number and decodes back, the time of day included.
TEST(DateTime, EveryDayAgreesWithACountedCalendar) {
  const auto monthLength = [](int year, int month) {
    // The Gregorian rule: every fourth year is a leap year, except centuries not divisible by 400.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap ? 29 : kDays[month - 1];
  };
  int year = 1, month = 1, day = 1;
  std::int64_t checked = 0;
  // The loop runs over 2958465 + 693593 + 1 = 3652059 day numbers.
  for (std::int64_t number = -693593; number <= 2958465; ++number, ++checked) {
    const DateTime encoded = encodeDate(year, month, day);
    // Adding 0.75 checks that 18:00 decodes correctly on every day, including negative numbers,
    // where the day is the floor.
    const DateTimeFields fields = decodeDateTime(static_cast<double>(number) + 0.75);
    if (encoded != static_cast<double>(number) || fields.year != year || fields.month != month ||
        fields.day != day || fields.hour != 18 || fields.minute != 0) {
      ADD_FAILURE() << year << "-" << month << "-" << day << " is day " << number << ", encoded "
                    << encoded << ", decoded " << fields.year << "-" << fields.month << "-"
                    << fields.day << " " << fields.hour << ":" << fields.minute;
      // The loop stops at the first mismatch, so one error is reported rather than millions.
      break;
    }
    if (++day > monthLength(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  // After the last day the counted calendar has rolled over to year 10000, so the count and the
  // calendar end together.
  EXPECT_EQ(checked, 3652059);
  EXPECT_EQ(year, 10000);
}

}  // namespace
}  // namespace td
