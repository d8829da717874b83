#include "xmlrpc/xmlrpc_common.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/conversion.h"
#include "platform/errors.h"

namespace td {
namespace {

struct Entity {
  std::string_view name;
  char character;
};
constexpr Entity kEntities[] = {
    {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};

char* putTwoDigits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
  return at + 2;
}

}  // namespace

void appendEncodedEntities(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const char* special = std::find_if(
        p, end, [](char c) { return c == '&' || c == '<' || c == '>' || c == '"' || c == '\''; });
    out.append(p, static_cast<std::size_t>(special - p));
    if (special == end) break;
    switch (*special) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += "&apos;";
        break;
    }
    p = special + 1;
  }
}

namespace {

// What encoding adds to each byte: a table lookup per byte instead of a branch.
constexpr std::array<std::uint8_t, 256> makeEncodingGrowth() {
  std::array<std::uint8_t, 256> growth{};
  growth['&'] = 4;
  growth['<'] = 3;
  growth['>'] = 3;
  growth['"'] = 5;
  growth['\''] = 5;
  return growth;
}
constexpr std::array<std::uint8_t, 256> kEncodingGrowth = makeEncodingGrowth();

}  // namespace

std::size_t encodedEntitiesSize(std::string_view text) {
  std::size_t size = text.size();
  for (const char c : text) size += kEncodingGrowth[static_cast<unsigned char>(c)];
  return size;
}

std::string EncodeEntities(std::string_view text) {
  std::string result;
  // Exactly: a text of quotes grows sixfold, and a growing string would keep twice that.
  result.reserve(encodedEntitiesSize(text));
  appendEncodedEntities(result, text);
  return result;
}

// One pass gives what replacing each entity everywhere in turn would, "&amp;" last: none of
// the characters put in makes a new entity, so "&amp;lt;" keeps exactly one level.
std::string DecodeEntities(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    for (const Entity& entity : kEntities) {
      if (text.compare(at, entity.name.size(), entity.name) == 0) {
        result.append(text, start, at - start);
        result += entity.character;
        start = at + entity.name.size();
        at = start - 1;
        break;
      }
    }
  }
  result.append(text, start);
  return result;
}

void appendIso(std::string& out, DateTime value) {
  const DateTimeFields fields = decodeDateTime(value);
  char text[17];
  char* at = putTwoDigits(text, fields.year / 100);
  at = putTwoDigits(at, fields.year % 100);
  at = putTwoDigits(at, fields.month);
  at = putTwoDigits(at, fields.day);
  *at++ = 'T';
  at = putTwoDigits(at, fields.hour);
  *at++ = ':';
  at = putTwoDigits(at, fields.minute);
  *at++ = ':';
  putTwoDigits(at, fields.second);
  out.append(text, sizeof text);
}

std::string DateTimeToISO(DateTime value) {
  std::string text;
  text.reserve(17);
  appendIso(text, value);
  return text;
}

DateTime IsoToDateTime(std::string_view text) {
  if (text.size() < 17) throw ConversionError(text, "ISO 8601 date-time (yyyymmddThh:mm:ss)");
  // Nearly every date has digits in all its fields: read them straight. Anything else (a
  // sign, a blank, a letter) takes the general reading below, with its errors.
  constexpr int kDigitAt[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 15, 16};
  bool allDigits = true;
  for (const int at : kDigitAt) allDigits &= text[at] >= '0' && text[at] <= '9';
  if (allDigits) {
    const auto field = [text](int at, int digits) {
      int value = 0;
      for (int i = 0; i < digits; ++i) value = value * 10 + (text[at + i] - '0');
      return value;
    };
    return encodeDate(field(0, 4), field(4, 2), field(6, 2)) +
           encodeTime(field(9, 2), field(12, 2), field(15, 2), 0);
  }
  const int year = strToInt(text.substr(0, 4));
  const int month = strToInt(text.substr(4, 2));
  const int day = strToInt(text.substr(6, 2));
  const int hour = strToInt(text.substr(9, 2));
  const int minute = strToInt(text.substr(12, 2));
  const int second = strToInt(text.substr(15, 2));
  return encodeDate(year, month, day) + encodeTime(hour, minute, second, 0);
}

std::string StreamToString(Stream& stream) {
  stream.setPosition(0);
  std::string text;
  // A reply body may be tens of megabytes: growing by blocks would keep up to twice that.
  // The size is only a hint (a stream may report it wrongly), so it is trusted only so far.
  constexpr std::int64_t kMostReserved = std::int64_t{256} << 20;
  if (const std::int64_t size = stream.size(); size > 0) {
    text.reserve(static_cast<std::size_t>(std::min(size, kMostReserved)));
  }
  char block[16384];
  for (;;) {
    const std::size_t got = stream.read(block, sizeof block);
    if (got == 0) break;
    text.append(block, got);
  }
  return text;
}

void StringToStream(std::string_view text, Stream& stream) {
  stream.writeBuffer(text.data(), text.size());
}

}  // namespace td
