/*
 * Tests conversions between internet date texts and DateTime values. ParseInternetDate reads the
 * RFC 822, RFC 850 and asctime layouts and removes what it consumed from its argument. The zone
 * helpers turn zone texts into day fractions and back, and InternetDateToLocal combines both with
 * the process's local offset. The two formatters write dates out. DateTime counts days as whole
 * units with the time of day as a fraction, so results that involve local time depend on TZ, which
 * PinnedZone sets for each test.
 */
#include "net/internet_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace td {
namespace {

// One hour as a fraction of a DateTime day.
constexpr double kHour = 1.0 / 24;

// Adds the time-of-day fraction to the date's day number, with zero milliseconds.
DateTime at(int year, int month, int day, int hour, int minute, int second) {
  return encodeDate(year, month, day) + encodeTime(hour, minute, second, 0);
}

// Pins the process's time zone for one test; POSIX zone strings need no zone database
// ("XXX-2" is two hours east of UTC).
class PinnedZone {
 public:
  // Saves any existing TZ so the destructor can restore it. tzset makes the C library reread the
  // variable, and without it local-time calls would keep the old zone.
  explicit PinnedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old, hadZone_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Restores the saved zone, or removes TZ if none was set, then rereads it so later tests see the
  // process's usual zone.
  ~PinnedZone() {
    if (hadZone_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

TEST(InternetDateParse, ReadsTheThreeLayoutsWithOrWithoutDayName) {
  struct Case {
    const char* text;
    DateTime expected;
    const char* rest;
  };
  const DateTime sample = at(1994, 11, 6, 8, 49, 37);
  // The third column is what ParseInternetDate leaves in its argument: the zone text after the
  // time, or nothing for the asctime layout, which ends with the year. Two-digit years are widened
  // as 05 becomes 2005 and 80 becomes 1980. Names are matched in any case, and a missing time
  // gives midnight.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", sample, "GMT"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", sample, "GMT"},
      {"Sun Nov  6 08:49:37 1994", sample, ""},
      {"Sun,06 Nov 1994 08:49:37 GMT", sample, "GMT"},
      {"06 Nov 1994 08:49:37 +0100", sample, "+0100"},
      {"  Nov 6 08:49:37 1994 ", sample, ""},
      {"Thu, 01 Jan 05 00:00:00 GMT", at(2005, 1, 1, 0, 0, 0), "GMT"},
      {"Thu, 01 Jan 80 00:00:00 GMT", at(1980, 1, 1, 0, 0, 0), "GMT"},
      {"mon, 05 jan 2004", encodeDate(2004, 1, 5), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_DOUBLE_EQ(ParseInternetDate(text), c.expected);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(InternetDateParse, InvalidDatesGiveZero) {
  // Each text is rejected as a whole, and the result is 0 rather than a partial date. This covers
  // an unknown name, 31 February, hour 25, minute 61, a five-digit year, and empty or unparsable
  // text.
  for (const char* text :
       {"", "Foo, 32 Xyz 1994", "Sun, 31 Feb 1994 08:00:00 GMT", "Sun, 06 Nov 1994 25:00:00 GMT",
        "Sun, 06 Nov 1994 08:61:00 GMT", "garbage", "Sun, 06 Nov 99999"}) {
    SCOPED_TRACE(text);
    std::string work = text;
    EXPECT_EQ(ParseInternetDate(work), 0);
  }
}

TEST(InternetDateZones, OffsetsFromAndToText) {
  struct Case {
    const char* text;
    DateTime offset;
  };
  // "+01", "+2500" and "+01x0" are rejected and give 0, like unknown names such as CET or ESTX.
  // Surrounding spaces and a trailing parenthesised comment are tolerated.
  const Case cases[] = {
      {"+0100", kHour},
      {"-0500", -5 * kHour},
      {" -0130 ", -1.5 * kHour},
      {"GMT", 0},
      {"+01", 0},
      {"+2500", 0},
      {"+01x0", 0},
      {"", 0},
      // The North American names carry their offsets, in any letter case.
      {"EST", -5 * kHour},
      {"edt", -4 * kHour},
      {"CST", -6 * kHour},
      {"CDT", -5 * kHour},
      {"MST", -7 * kHour},
      {"MDT", -6 * kHour},
      {"PST", -8 * kHour},
      {" PDT (Pacific)", -7 * kHour},
      // Military letters had their signs reversed when defined: read as -0000 (UTC).
      {"A", 0},
      {"M", 0},
      {"N", 0},
      {"Y", 0},
      {"Z", 0},
      {"UT", 0},
      {"CET", 0},
      {"ESTX", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(UtcOffsetFromText(c.text), c.offset, 1e-12);
  }
  // UtcOffsetText writes a zero offset as GMT only when its first argument is true, and otherwise
  // as +0000. Other offsets become signed hours and minutes, so -(5 h + 30 min) gives -0530.
  EXPECT_EQ(UtcOffsetText(true, 0), "GMT");
  EXPECT_EQ(UtcOffsetText(false, 0), "+0000");
  EXPECT_EQ(UtcOffsetText(true, kHour), "+0100");
  EXPECT_EQ(UtcOffsetText(true, -5 * kHour), "-0500");
  EXPECT_EQ(UtcOffsetText(true, -(5 * kHour + 30.0 / 1440)), "-0530");
}

TEST(InternetDateZones, LocalTimeEastAndWestOfUtc) {
  struct Zone {
    const char* tz;
    DateTime offset;
    const char* text;
  };
  // By the same POSIX rule, YYY+5 lies five hours west, which gives an offset of -5/24.
  const Zone zones[] = {{"XXX-2", 2 * kHour, "+0200"}, {"YYY+5", -5 * kHour, "-0500"}};
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.tz);
    PinnedZone pinned(zone.tz);
    EXPECT_NEAR(LocalUtcOffset(), zone.offset, 1e-9);
    // Each date is first brought to UTC by subtracting the text's offset, then the pinned zone's
    // offset is added. For example 08:49:37 +0100 becomes 07:49:37, and 08:49:37 pdt (-7 h)
    // becomes 15:49:37.
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 +0100"),
                at(1994, 11, 6, 7, 49, 37) + zone.offset, 1e-9);
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 -0500"),
                at(1994, 11, 6, 13, 49, 37) + zone.offset, 1e-9);
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT"),
                at(1994, 11, 6, 8, 49, 37) + zone.offset, 1e-9);
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 EST"),
                at(1994, 11, 6, 13, 49, 37) + zone.offset, 1e-9);
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 pdt"),
                at(1994, 11, 6, 15, 49, 37) + zone.offset, 1e-9);
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 M"),
                at(1994, 11, 6, 8, 49, 37) + zone.offset, 1e-9);
    EXPECT_EQ(InternetDateToLocal("not a date"), 0);
    // FormatInternetDate takes its input as local time and appends the local zone's offset text.
    // The day of the month is not zero-padded.
    EXPECT_EQ(FormatInternetDate(at(1994, 11, 6, 8, 49, 37), true),
              std::string("Sun, 6 Nov 1994 08:49:37 ") + zone.text);
  }
}

TEST(InternetDateFormat, HttpDatesArePaddedAndInternetDatesAreNot) {
  // Pinned to UTC so that formatting with the local offset gives GMT or +0000 whatever zone the
  // machine uses.
  PinnedZone pinned("UTC0");
  EXPECT_EQ(FormatHttpDate(at(2004, 1, 5, 7, 8, 9)), "Mon, 05 Jan 2004 07:08:09 GMT");
  EXPECT_EQ(FormatHttpDate(at(1994, 11, 6, 8, 49, 37)), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(FormatInternetDate(at(2004, 1, 5, 7, 8, 9), true), "Mon, 5 Jan 2004 07:08:09 GMT");
  EXPECT_EQ(FormatInternetDate(at(2004, 1, 5, 7, 8, 9), false), "Mon, 5 Jan 2004 07:08:09 +0000");
  // A value a hair below midnight is the next day once rounded to the millisecond.
  EXPECT_EQ(FormatHttpDate(encodeDate(1999, 12, 31) + 1 - 1e-10), "Sat, 01 Jan 2000 00:00:00 GMT");
  // Dates long before 1970 are formatted too, down to 30 Dec 1899.
  EXPECT_EQ(FormatHttpDate(encodeDate(1899, 12, 30)), "Sat, 30 Dec 1899 00:00:00 GMT");
}

}  // namespace
}  // namespace td
