/*
 * Parses and formats Internet (mail and HTTP) date texts as DateTime values, which count days and
 * fractions of days. Zone offsets are fractions of a day too. ParseInternetDate reads the date and
 * time and leaves the zone text behind. UtcOffsetFromText reads that zone, and InternetDateToLocal
 * combines the two with the machine's offset. The formatters decode the value and append an offset
 * or "GMT".
 */
#include "net/internet_date.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "net/protocol_text.h"
#include "net/transport_exception.h"
#include "platform/ascii.h"
#include "platform/errors.h"

namespace td {
namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Divides minutes into the fraction of a day that DateTime uses: 60 minutes give 0.041666.
constexpr double kMinutesPerDay = 1440.0;

// A case-insensitive match, 1-based: "jan" gives 1, an unknown name gives 0.
int nameToNumber(std::string_view text, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    if (ascii::equalsIgnoringCase(text, names[i])) return i + 1;
  }
  return 0;
}

// Without the blanks and control characters at the front.
void trimLeft(std::string& text) {
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), ascii::isSpaceOrControl));
}

void trim(std::string& text) {
  text = std::string(ascii::trim(text));
}

int intOr(std::string_view text, int fallback) {
  const std::optional<std::int64_t> value = ParseDecimal(text);
  // Values outside the int range count as unreadable and give the fallback.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return fallback;
  return static_cast<int>(*value);
}

// Returns the first field and leaves text starting at the next non-blank character.
std::string cutField(std::string& text, std::string_view delimiter) {
  std::string field = SplitOff(text, delimiter, true);
  trimLeft(text);
  return field;
}

// 1 (Sunday) to 7; day 0 of the count, 30 December 1899, was a Saturday.
int dayOfWeek(const DateTimeFields& fields) {
  const auto day = static_cast<std::int64_t>(encodeDate(fields.year, fields.month, fields.day));
  // Day 1, 31 December 1899, gives (0 % 7) + 1 = 1, Sunday. Day 0 gives 6 + 1 = 7, Saturday.
  return static_cast<int>(((day - 1) % 7 + 7) % 7) + 1;
}

std::string clockText(const DateTimeFields& fields) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", fields.hour, fields.minute, fields.second);
  return buffer;
}

// The North American zone names of Internet dates, hours east of UTC. The single-letter
// military zones are left out on purpose: their signs were given reversed when they were
// defined, so a letter tells nothing reliable and reads as "-0000", UTC with the local zone
// unknown, as do "GMT", "UT" and any name not listed.
constexpr struct {
  std::string_view name;
  int hours;
} kZoneNames[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                  {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};

// The offset of the zone name that starts the text (its first word).
DateTime zoneNameOffset(std::string_view text) {
  const std::string_view name = text.substr(0, text.find_first_of(" \t("));
  for (const auto& zone : kZoneNames) {
    // EST gives -5 * 60 / 1440 = -0.2083 days.
    if (ascii::equalsIgnoringCase(name, zone.name)) return zone.hours * 60 / kMinutesPerDay;
  }
  return 0;
}

DateTime parseOrThrow(std::string& text) {
  trim(text);
  if (text.size() >= 3 && DayNameToNumber(std::string_view(text).substr(0, 3)) > 0) {
    // «Sun,06 Nov 1994»: make the day name a word of its own.
    if (text.size() > 4 && text[3] == ',' && text[4] != ' ') text.insert(4, " ");
    SplitOff(text, " ", true);
    trimLeft(text);
  }

  const std::size_t dash = text.find('-');
  const std::size_t space = text.find(' ');
  // The delimiter is "-" only when a dash comes before the first space and not at position 0:
  // "06-Nov-94" splits on "-", "6 Nov 1994 ..." on " ".
  const std::string delimiter =
      dash != std::string::npos && dash > 0 && (space == std::string::npos || dash < space) ? "-"
                                                                                            : " ";

  // The month-first test runs on a copy, so text is cut only once the field order is known.
  std::string peek = text;
  const bool monthFirst = MonthNameToNumber(SplitOff(peek, delimiter, true)) > 0;
  int day = 0;
  int month = 0;
  if (monthFirst) {
    month = MonthNameToNumber(cutField(text, delimiter));
    // A day field that is not a number becomes day 1.
    day = intOr(cutField(text, delimiter), 1);
  } else {
    day = intOr(cutField(text, delimiter), 1);
    month = MonthNameToNumber(cutField(text, delimiter));
  }

  std::string yearField = cutField(text, " ");
  int year = intOr(yearField, 1900);
  // For "Nov  6 08:49:37 1994" the year field is "08:49:37", which is unreadable. The year is then
  // read from the remainder "1994", and the swap puts the clock back into text for the clock step
  // below.
  if (year == 1900) {
    // asctime puts the time before the year: the year is what remains.
    year = intOr(text, 1900);
    std::swap(text, yearField);
  }
  // Two-digit years: 05 gives 2005, 94 gives 1994.
  if (year >= 0 && year < 80) {
    year += 2000;
  } else if (year >= 80 && year <= 99) {
    year += 1900;
  }

  DateTime result = encodeDate(year, month, day);
  // Without a ":" in the rest, the result is midnight of that date.
  if (text.find(':') != std::string::npos) {
    std::string clock = cutField(text, " ");
    const int hour = intOr(SplitOff(clock, ":", true), 0);
    const int minute = intOr(SplitOff(clock, ":", true), 0);
    const int second = intOr(SplitOff(clock, ":", true), 0);
    result += encodeTime(hour, minute, second, 0);
  }
  trimLeft(text);
  return result;
}

}  // namespace

int DayNameToNumber(std::string_view text) {
  return nameToNumber(text, kDayNames, 7);
}

int MonthNameToNumber(std::string_view text) {
  return nameToNumber(text, kMonthNames, 12);
}

DateTime ParseInternetDate(std::string& text) {
  if (text.empty()) return 0;
  // Works on a copy: text receives the unparsed rest, normally the zone, only on success. An
  // encoding error returns 0 and leaves text as it was.
  std::string work = text;
  try {
    const DateTime result = parseOrThrow(work);
    text = work;
    return result;
  } catch (const DateEncodeError&) {
    return 0;
  } catch (const TimeEncodeError&) {
    return 0;
  }
}

DateTime UtcOffsetFromText(std::string_view text) {
  std::string work(text);
  trim(work);
  if (work.empty() || (work[0] != '+' && work[0] != '-')) return zoneNameOffset(work);
  // A numeric offset needs a sign and four digits: "+0530" gives 330 / 1440 = 0.229 days. Shorter
  // text or out-of-range digits give 0.
  if (work.size() < 5) return 0;
  const std::string_view digits(work);
  const std::optional<std::int64_t> hours = ParseDecimal(digits.substr(1, 2));
  const std::optional<std::int64_t> minutes = ParseDecimal(digits.substr(3, 2));
  if (!hours || !minutes || *hours < 0 || *hours > 23 || *minutes < 0 || *minutes > 59) return 0;
  const DateTime offset = static_cast<double>(*hours * 60 + *minutes) / kMinutesPerDay;
  return work[0] == '-' ? -offset : offset;
}

DateTime InternetDateToLocal(std::string_view text) {
  std::string rest(text);
  const DateTime parsed = ParseInternetDate(rest);
  if (parsed == 0) return 0;
  const DateTime offset = UtcOffsetFromText(rest);
  // Subtracting the text's offset gives UTC, and adding the machine's offset gives local time. For
  // example, 10:00 +0200 read on a UTC+1 machine gives 09:00.
  return parsed - offset + LocalUtcOffset();
}

DateTime LocalUtcOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) {
    // Raised when the current time or its local breakdown cannot be obtained.
    throw EIdFailedToRetreiveTimeZoneInfo();
  }
  // tm_gmtoff is seconds east of UTC; whole minutes are what zones use today.
  const long minutes = local.tm_gmtoff / 60;
  return static_cast<double>(minutes) / kMinutesPerDay;
}

DateTime LocalNow() {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  // Day 25569 of the count is 1 January 1970, where the system clock starts.
  return 25569.0 + static_cast<double>(sinceEpoch.count()) / 86'400'000.0 + LocalUtcOffset();
}

std::string UtcOffsetText(bool useGmt, DateTime offset) {
  if (offset == 0 && useGmt) return "GMT";
  // An offset of -0.2083 days rounds to 300 minutes and prints "-0500". Zero prints "+0000" unless
  // useGmt is set.
  const long minutes = std::lround(std::fabs(offset) * kMinutesPerDay);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%c%02ld%02ld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return buffer;
}

std::string FormatInternetDate(DateTime value, bool useGmt) {
  const DateTimeFields fields = decodeDateTime(value);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %d %s %d ", kDayNames[dayOfWeek(fields) - 1],
                fields.day, kMonthNames[fields.month - 1], fields.year);
  // The offset written is the machine's current one, not one carried by value, so value is read as
  // local time.
  return buffer + clockText(fields) + " " + UtcOffsetText(useGmt, LocalUtcOffset());
}

std::string FormatHttpDate(DateTime value) {
  const DateTimeFields fields = decodeDateTime(value);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d ", kDayNames[dayOfWeek(fields) - 1],
                fields.day, kMonthNames[fields.month - 1], fields.year);
  // "GMT" is appended without any shift, so the text is right only for a value that is already
  // UTC.
  return buffer + clockText(fields) + " GMT";
}

}  // namespace td
