#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace td {
namespace {

// What the decoder takes from the front of the text decides both what the scanner replaces
// and what tdrpc refuses, so lengths are checked for invalid sequences too.
TEST(Utf8Decode, TakesOneSequenceFromTheFront) {
  constexpr char32_t kInvalid = utf8::kInvalid;
  struct Case {
    std::string_view text;
    char32_t codePoint;
    std::size_t length;
  };
  const Case cases[] = {
      {"A\xC3\xA9", U'A', 1},
      {std::string_view("\0x", 2), 0, 1},
      {"\xC3\xA9x", 0xE9, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\xBC", kInvalid, 2},          // overlong "<"
      {"\xC1\xBF", kInvalid, 2},          // overlong DEL
      {"\xE0\x80\x80", kInvalid, 3},      // overlong NUL
      {"\xF0\x8F\xBF\xBF", kInvalid, 4},  // overlong U+FFFF
      {"\xED\xA0\x80", kInvalid, 3},      // a surrogate
      {"\xF4\x90\x80\x80", kInvalid, 4},  // past U+10FFFF
      {"\xF7\xBF\xBF\xBF", kInvalid, 4},
      {"\xE2\x82", kInvalid, 2},  // cut off by the end
      {"\xE2\x82"
       "A",
       kInvalid, 2},  // a lead byte never swallows ASCII
      {"\xC3\xC3\xA9", kInvalid, 1},
      {"\x80\x80", kInvalid, 1},  // a lone continuation byte
      {"\xFF\x80", kInvalid, 1},
      {"\xF8\x80\x80\x80\x80\x80", kInvalid, 5},  // a five-byte form UTF-8 no longer has
      {"\xFE\x80\x80\x80\x80\x80\x80\x80", kInvalid, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const utf8::Decoded decoded = utf8::decodeFront(c.text);
    EXPECT_EQ(decoded.codePoint, c.codePoint);
    EXPECT_EQ(decoded.length, c.length);
  }
}

}  // namespace
}  // namespace td
