/*
 * Checks the ASCII helpers with table-driven cases. It covers case folding confined to the letters
 * A to Z, case-free search and prefix and suffix tests, two different trimming sets, whole-token
 * lookup in comma lists, and strict decimal and port parsing within bounds. Each row runs under
 * SCOPED_TRACE so that a failure names its input.
 */
#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace td {
namespace {

// These run again under Turkish and German locales: only A to Z fold, whatever the locale.
TEST(AsciiCase, FoldsTheLettersAToZOnly) {
  // One row: two texts and whether they must compare equal when case is ignored.
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  // The empty pair must compare equal, and a length mismatch such as "key" and "keys" must not,
  // even though one is a prefix of the other.
  const Case cases[] = {
      {"Content-Length", "content-LENGTH", true},
      {"i", "I", true},  // no dotted or dotless i
      {"", "", true},
      {"key", "keys", false},
      {"@[\\]^_", "`{|}~\x7F", false},  // they differ from the letters' pairs by the same bit
      {"\xC4rger", "\xE4rger", false},  // Windows-1252 letters are another matter
      {"\xFD", "I", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(ascii::equalsIgnoringCase(c.a, c.b), c.same);
    // Both argument orders are checked, so a comparison that folds only one side, or stops at the
    // shorter text, fails here.
    EXPECT_EQ(ascii::equalsIgnoringCase(c.b, c.a), c.same);
  }
  // Only letters change; the space, the semicolon, the equals sign and the 8-bit byte pass through
  // as they are.
  EXPECT_EQ(ascii::upperCase("chunked; i=\xE4"), "CHUNKED; I=\xE4");
  EXPECT_EQ(ascii::lowerCase("KEEP-ALIVE I \xC4"), "keep-alive i \xC4");
}

TEST(AsciiCase, FindsAndMatchesEndsWithoutCase) {
  // One row: the searched text, the needle, the offset to start from, and the expected position,
  // which is npos when there is no match.
  struct Case {
    std::string_view text;
    std::string_view sub;
    std::size_t from;
    std::size_t at;
  };
  constexpr std::size_t npos = std::string_view::npos;
  // An empty needle matches at the start offset itself while that offset is at most the text's
  // size. So "abc" gives 2 from 2 and 3 from 3, but npos from 4, the same rule
  // std::string_view::find keeps.
  const Case cases[] = {
      {"gzip, Chunked", "chunked", 0, 6},
      {"chunkedchunked", "CHUNKED", 1, 7},
      {"chunke", "chunked", 0, npos},  // the text ends inside the word
      {"abc", "", 2, 2},
      {"abc", "", 3, 3},
      {"abc", "", 4, npos},
      {"abc", "c", 4, npos},
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.sub));
    EXPECT_EQ(ascii::findIgnoringCase(c.text, c.sub, c.from), c.at);
  }
  EXPECT_TRUE(ascii::startsWithIgnoringCase("HTTP/1.1 200", "http/"));
  // A text shorter than the prefix never matches, even when all of its characters agree.
  EXPECT_FALSE(ascii::startsWithIgnoringCase("HTT", "http"));
  EXPECT_TRUE(ascii::endsWithIgnoringCase("www.Example.ORG", ".example.org"));
  // The suffix ".org" is one byte longer than "org", so it cannot match.
  EXPECT_FALSE(ascii::endsWithIgnoringCase("org", ".org"));
}

TEST(AsciiTrim, TrimsItsOwnSetOfCharacters) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;  // blanks and control characters
    std::string_view blanks;   // space, tab, CR and LF only
  };
  // DEL (0x7F) is kept by both trimmers, although isSpaceOrControlOrDelete below counts it. Bytes
  // 0x01 to 0x1F are removed only by trim.
  const Case cases[] = {
      {" \t\r\nx y\r\n", "x y", "x y"},
      {"\x01\x0Bx\x1F", "x", "\x01\x0Bx\x1F"},
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // 8-bit characters are text, not blanks
      {"\x7Fx", "\x7Fx", "\x7Fx"},
      {" \t ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(ascii::trim(c.text), c.trimmed);
    EXPECT_EQ(ascii::trimBlanks(c.text), c.blanks);
  }
  // The set is 0x00 to 0x20 plus 0x7F.
  for (const char c : {'\0', '\t', '\x1F', ' ', '\x7F'}) {
    EXPECT_TRUE(ascii::isSpaceOrControlOrDelete(c)) << int(c);
  }
  // Where char is signed, the bytes 0x80 and above are negative. These rows check that a negative
  // value is not taken for a control character.
  for (const char c : {'!', '~', '\x80', '\xA0', '\xFF'}) {
    EXPECT_FALSE(ascii::isSpaceOrControlOrDelete(c)) << int(c);
  }
}

// Connection headers as servers write them: only a whole item is a token.
TEST(AsciiList, FindsWholeTokensInAnyCase) {
  struct Case {
    std::string_view list;
    bool close;
  };
  // A token must be an entire item of the list once it is trimmed. So "closed" and "not close"
  // fail, while empty items such as ",, ," do not stop the search.
  const Case cases[] = {
      {"close", true},
      {" Close ", true},
      {"keep-alive, close", true},
      {"CLOSE,keep-alive", true},
      {"keep-alive", false},
      {"closed", false},
      {"not close", false},
      {"", false},
      {",, ,close,", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(ascii::listHasToken(c.list, "close"), c.close);
  }
}

TEST(AsciiDecimal, TakesPlainDecimalWithinItsBounds) {
  // With these bounds the parser accepts the whole int64 range, so rows that use them test
  // overflow alone.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string_view text;
    std::int64_t minimum;
    std::int64_t maximum;
    std::optional<std::int64_t> value;
  };
  // Leading zeros and "-0" are accepted. A plus sign, a doubled minus, blanks, hex, an exponent or
  // a comma make the parse fail, as do values one past either int64 limit.
  const Case cases[] = {
      {"0", kMin, kMax, 0},
      {"-0", kMin, kMax, 0},
      {"007", kMin, kMax, 7},
      {"9223372036854775807", kMin, kMax, kMax},
      {"-9223372036854775808", kMin, kMax, kMin},
      {"9223372036854775808", kMin, kMax, std::nullopt},  // one past the top
      {"-9223372036854775809", kMin, kMax, std::nullopt},
      {"99999999999999999999999", kMin, kMax, std::nullopt},
      {"255", 0, 255, 255},
      {"256", 0, 255, std::nullopt},
      {"-1", 0, 255, std::nullopt},
      {"", kMin, kMax, std::nullopt},
      {"-", kMin, kMax, std::nullopt},
      {"+1", kMin, kMax, std::nullopt},
      {"--1", kMin, kMax, std::nullopt},
      {" 1", kMin, kMax, std::nullopt},
      {"1 ", kMin, kMax, std::nullopt},
      {"0x10", kMin, kMax, std::nullopt},
      {"1e3", kMin, kMax, std::nullopt},
      {"1,5", kMin, kMax, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // std::nullopt stands for a refused text.
    EXPECT_EQ(ascii::parseDecimal(c.text, c.minimum, c.maximum), c.value);
  }
}

TEST(AsciiDecimal, PortIsZeroTo65535) {
  struct Case {
    std::string_view text;
    std::optional<int> port;
  };
  // Leading zeros do not switch the base: "08080" is 8080.
  const Case cases[] = {
      {"0", 0},
      {"80", 80},
      {"08080", 8080},
      {"65535", 65535},
      {"65536", std::nullopt},
      {"-1", std::nullopt},
      {"4294967376", std::nullopt},  // 80 more than 2^32: no wrap-around to 80
      {"", std::nullopt},
      {"80 ", std::nullopt},
      {"http", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ascii::parsePort(c.text), c.port);
  }
}

}  // namespace
}  // namespace td
