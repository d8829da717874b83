#pragma once

#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "platform/stream.h"

namespace td {

// The five XML special characters and their entities. Decoding removes exactly one level:
// "&amp;lt;" becomes "&lt;". Other references are left as they are.
std::string EncodeEntities(std::string_view text);
// The length of EncodeEntities(text), without building it.
std::size_t encodedEntitiesSize(std::string_view text);
std::string DecodeEntities(std::string_view text);
void appendEncodedEntities(std::string& out, std::string_view text);

// "yyyymmddThh:mm:ss", fractions of a second dropped. Raises DateEncodeError for a value
// that holds no date.
std::string DateTimeToISO(DateTime value);
void appendIso(std::string& out, DateTime value);

// Reads the fields at fixed positions (year 1-4, month 5-6, day 7-8, hour 10-11, minute
// 13-14, second 16-17) and ignores the characters between and after them. Raises
// ConversionError when a field is not a number or the text is too short, DateEncodeError or
// TimeEncodeError when a field is out of range.
DateTime IsoToDateTime(std::string_view text);

// The whole stream from its beginning, read to its end whatever size it reports.
std::string StreamToString(Stream& stream);
// Writes all bytes at the stream's current position.
void StringToStream(std::string_view text, Stream& stream);

}  // namespace td
