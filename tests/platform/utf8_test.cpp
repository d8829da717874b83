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
      {"\xC0\xBC", kInvalid, 1},          // overlong "<": C0 starts no sequence
      {"\xC1\xBF", kInvalid, 1},          // overlong DEL
      {"\xE0\x80\x80", kInvalid, 1},      // overlong NUL
      {"\xF0\x8F\xBF\xBF", kInvalid, 1},  // overlong U+FFFF
      {"\xED\xA0\x80", kInvalid, 1},      // a surrogate
      {"\xF4\x90\x80\x80", kInvalid, 1},  // past U+10FFFF
      {"\xF7\xBF\xBF\xBF", kInvalid, 1},
      {"\xF0\x9F\x98", kInvalid, 3},  // the maximal subpart of a cut emoji
      {"\xE2\x82", kInvalid, 2},      // cut off by the end
      {"\xE2\x82"
       "A",
       kInvalid, 2},  // a lead byte never swallows ASCII
      {"\xC3\xC3\xA9", kInvalid, 1},
      {"\x80\x80", kInvalid, 1},  // a lone continuation byte
      {"\xFF\x80", kInvalid, 1},
      {"\xF8\x80\x80\x80\x80\x80", kInvalid, 1},  // a five-byte form UTF-8 no longer has
      {"\xFE\x80\x80\x80\x80\x80\x80\x80", kInvalid, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const utf8::Decoded decoded = utf8::decodeFront(c.text);
    EXPECT_EQ(decoded.codePoint, c.codePoint);
    EXPECT_EQ(decoded.length, c.length);
  }
}

// One U+FFFD per maximal subpart, the rest kept byte for byte: what a reply's text becomes.
TEST(Utf8Decode, ReplacesEachMaximalSubpart) {
  constexpr std::string_view kFffd = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string replaced;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xEF\xB7\x90", "\xEF\xB7\x90"},  // U+FDD0, a non-character, is well-formed
      {"a\xF0\x9F\x98"
       "b",
       "a" + std::string(kFffd) + "b"},
      {"\xED\xA0\x80", std::string(kFffd) + std::string(kFffd) + std::string(kFffd)},
      {"\xC0\xAF\xE0\x80\xBF", std::string(kFffd) + std::string(kFffd) + std::string(kFffd) +
                                   std::string(kFffd) + std::string(kFffd)},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62",
       "a" + std::string(kFffd) + std::string(kFffd) + std::string(kFffd) + "b"},
      {"f\xFCr", "f" + std::string(kFffd) + "r"},  // Latin-1 sent as UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string out = "x";
    utf8::appendReplacingInvalid(out, c.text);
    EXPECT_EQ(out, "x" + c.replaced);
    EXPECT_EQ(utf8::isValid(c.text), c.text == c.replaced);
  }
}

TEST(Utf8Encode, EachLengthRoundTrips) {
  for (const char32_t codePoint : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    std::string text;
    utf8::appendCodePoint(text, codePoint);
    const utf8::Decoded decoded = utf8::decodeFront(text);
    EXPECT_EQ(decoded.codePoint, codePoint);
    EXPECT_EQ(decoded.length, text.size());
  }
}

}  // namespace
}  // namespace td
