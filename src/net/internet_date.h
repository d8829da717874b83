#pragma once

#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace td {

// Dates of Internet mail and HTTP headers. A time-zone offset is a DateTime difference (one
// hour is 1/24), positive east of UTC.

// 1 (Sunday) to 7 from "SUN".."SAT", 1 to 12 from "JAN".."DEC", any letter case; 0 when
// the text is none of them.
int DayNameToNumber(std::string_view text);
int MonthNameToNumber(std::string_view text);

// Reads «Sun, 06 Nov 1994 08:49:37 GMT», «Sunday, 06-Nov-94 08:49:37 GMT» and
// «Sun Nov  6 08:49:37 1994», with or without the day name. Returns 0 for text that is no
// valid date; on success text is left holding what follows the time (normally the zone).
DateTime ParseInternetDate(std::string& text);

// "+hhmm" or "-hhmm" as an offset, or the offset of a North American zone name (EST, EDT,
// CST, CDT, MST, MDT, PST, PDT in any letter case); 0 for anything else: "GMT", "UT", a
// military letter (read as "-0000", their signs being unreliable) and unknown names.
DateTime UtcOffsetFromText(std::string_view text);

// A header date converted to local time; 0 when the text is no valid date. Raises
// EIdFailedToRetreiveTimeZoneInfo when the local zone cannot be read.
DateTime InternetDateToLocal(std::string_view text);

// Local time minus UTC now. Raises EIdFailedToRetreiveTimeZoneInfo.
DateTime LocalUtcOffset();
// The local time now, to the millisecond. Raises EIdFailedToRetreiveTimeZoneInfo.
DateTime LocalNow();

// "GMT" for a zero offset when useGmt is set, else «+0100», «-0500», «+0000».
std::string UtcOffsetText(bool useGmt, DateTime offset);

// «Sun, 6 Nov 1994 08:49:37 +0100»: value is local time, the zone is the local one.
std::string FormatInternetDate(DateTime value, bool useGmt);

// «Sun, 06 Nov 1994 08:49:37 GMT»: value is already UTC.
std::string FormatHttpDate(DateTime value);

}  // namespace td
