#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/errors.h"

namespace td {
namespace {

TEST(DateTime, KnownDayNumbers) {
  EXPECT_EQ(encodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(encodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(encodeDate(2024, 1, 31), 45322.0);
  EXPECT_EQ(encodeDate(1899, 12, 29), -1.0);
  EXPECT_EQ(encodeDate(1, 1, 1), -693593.0);
  EXPECT_EQ(encodeDate(9999, 12, 31), 2958465.0);
  EXPECT_EQ(encodeDate(2000, 2, 29), 36585.0);
}

TEST(DateTime, RejectsImpossibleDatesAndTimes) {
  EXPECT_THROW(encodeDate(2024, 2, 30), DateEncodeError);
  EXPECT_THROW(encodeDate(2023, 2, 29), DateEncodeError);
  EXPECT_THROW(encodeDate(1900, 2, 29), DateEncodeError);
  EXPECT_THROW(encodeDate(2024, 13, 1), DateEncodeError);
  EXPECT_THROW(encodeDate(0, 1, 1), DateEncodeError);
  EXPECT_THROW(encodeDate(10000, 1, 1), DateEncodeError);
  EXPECT_THROW(encodeDate(2024, 1, 0), DateEncodeError);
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
  const DateTimeFields first = decodeDateTime(encodeDate(1, 1, 1) + encodeTime(12, 0, 0, 0));
  EXPECT_EQ(first.year, 1);
  EXPECT_EQ(first.hour, 12);
}

TEST(DateTime, DecodeRejectsValuesWithoutADate) {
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

}  // namespace
}  // namespace td
