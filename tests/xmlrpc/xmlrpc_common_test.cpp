/*
 * Checks the XML-RPC helpers one at a time: entity encoding and decoding, conversion between
 * DateTime and the compact ISO 8601 form, and copying a whole stream to and from a string.
 */
#include "xmlrpc/xmlrpc_common.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/date_time.h"
#include "platform/errors.h"
#include "platform/stream.h"

namespace td {
namespace {

TEST(XmlRpcCommonEntities, EncodeAndDecodeOneLevel) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  // Bytes above 0x7F, such as Latin-1 letters, pass through both ways; only the five markup
  // characters change.
  const Case cases[] = {
      {"", ""},
      {"&", "&amp;"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"\"'", "&quot;&apos;"},
      {"&lt;", "&amp;lt;"},
      {"caf\xE9 & cr\xE8me", "caf\xE9 &amp; cr\xE8me"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(EncodeEntities(c.plain), c.encoded);
    EXPECT_EQ(DecodeEntities(c.encoded), c.plain);
  }
  // One call removes one level only; unknown and numeric references stay.
  EXPECT_EQ(DecodeEntities("&amp;amp;"), "&amp;");
  EXPECT_EQ(DecodeEntities("&amp;lt;"), "&lt;");
  EXPECT_EQ(DecodeEntities("&#233;&eacute;&amp"), "&#233;&eacute;&amp");
  // A lone & with no name after it stays as it is, and the reference that follows it still
  // decodes.
  EXPECT_EQ(DecodeEntities("&&lt;;"), "&<;");
}

TEST(XmlRpcCommonIso, WritesFieldsAndDropsFractions) {
  // The 750 ms are dropped, not rounded up to the next second.
  const DateTime value = encodeDate(2024, 1, 31) + encodeTime(8, 5, 9, 750);
  EXPECT_EQ(DateTimeToISO(value), "20240131T08:05:09");
  EXPECT_EQ(DateTimeToISO(encodeDate(1, 2, 3)), "00010203T00:00:00");
  // The expected string shows that day 45322 is the same date; 29110 seconds are 8 h 5 min 10 s.
  EXPECT_EQ(DateTimeToISO(45322 + 29110.0 / 86400), "20240131T08:05:10");
  EXPECT_THROW(DateTimeToISO(std::nan("")), DateEncodeError);
}

TEST(XmlRpcCommonIso, ReadsFixedPositions) {
  const DateTime expected = encodeDate(2024, 1, 31) + encodeTime(8, 5, 9, 0);
  EXPECT_EQ(IsoToDateTime("20240131T08:05:09"), expected);
  // Only the digits at fixed positions are read, so the separators and anything after the seconds
  // are never checked.
  EXPECT_EQ(IsoToDateTime("20240131 08.05.09"), expected);
  EXPECT_EQ(IsoToDateTime("20240131T08:05:09Z+anything"), expected);
}

TEST(XmlRpcCommonIso, RejectsBadFields) {
  // The hyphenated form puts "-0" in the month and "1-" in the day: not a number.
  EXPECT_THROW(IsoToDateTime("2024-01-31T08:05:09"), ConversionError);
  EXPECT_THROW(IsoToDateTime("20240131T08:05:0"), ConversionError);
  EXPECT_THROW(IsoToDateTime(""), ConversionError);
  EXPECT_THROW(IsoToDateTime("2024013xT08:05:09"), ConversionError);
  // Digits that are well formed but name no real date or time throw the date or time error, not
  // ConversionError.
  EXPECT_THROW(IsoToDateTime("20240231T00:00:00"), DateEncodeError);
  EXPECT_THROW(IsoToDateTime("20241301T00:00:00"), DateEncodeError);
  EXPECT_THROW(IsoToDateTime("20240131T24:00:00"), TimeEncodeError);
  EXPECT_THROW(IsoToDateTime("20240131T08:05:60"), TimeEncodeError);
}

TEST(XmlRpcCommonStreams, WholeStreamWhateverItsPosition) {
  MemoryStream stream;
  EXPECT_EQ(StreamToString(stream), "");
  // StringToStream writes at the current position, which after the first call is the end, and it
  // keeps the NUL byte.
  StringToStream(std::string("ab\0c", 4), stream);
  StringToStream("d", stream);
  stream.setPosition(2);
  // StreamToString reads from the start whatever the position is, and leaves the position at the
  // end.
  EXPECT_EQ(StreamToString(stream), std::string("ab\0cd", 5));
  EXPECT_EQ(stream.position(), 5);
}

}  // namespace
}  // namespace td
