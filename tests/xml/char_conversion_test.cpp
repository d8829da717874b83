#include "xml/char_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace td {
namespace {

constexpr char kRepl = '\xBF';

TEST(Utf8ToAnsi, DecodesSequencesAndReplacesWhatIsMalformed) {
  struct Case {
    std::string utf8;
    std::string ansi;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE2\x82\xAC", "\x80"},          // euro sign, held at 128 by the code page
      {"\xE2\x84\xA2", "\x99"},          // trade mark
      {"\xC5\xA0\xC5\x93", "\x8A\x9C"},  // S caron, oe ligature
      {"\xC2\x81", "\x81"},              // an undefined position maps to itself
      {"\xC2\x80", "\xBF"},              // U+0080: its position holds the euro sign
      {"\xC4\x80", "\xBF"},              // a code point the code page lacks
      {"\xF0\x9F\x98\x80"
       "ab",
       "\xBF"
       "ab"},              // a four-byte sequence is one character
      {"\x80", "\xBF"},    // a lone continuation byte
      {"x\xC3", "x\xBF"},  // a sequence cut off by the end
      {"\xE2\x82", "\xBF"},
      {"f\xFCr den", "f\xBFr den"},  // Windows-1252 sent as UTF-8 loses one byte
      {"\xE2\x82"
       "A\xC3(",
       "\xBF"
       "A\xBF("},                                               // a lead byte never swallows ASCII
      {"\xC0\xBC\xC0\x80\xE0\x80\xBC", std::string(7, kRepl)},  // overlong "<" and NUL
      {"\xED\xA0\x80", "\xBF\xBF\xBF"},                         // a surrogate
      {"\xFF"
       "a\xFE\x80\x80",
       "\xBF"
       "a\xBF\xBF\xBF"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.utf8));
    EXPECT_EQ(Utf8ToAnsi(c.utf8, kRepl), c.ansi);
  }
}

TEST(Utf8ToAnsi, LongAsciiRunsAroundMultibyteCharacters) {
  const std::string ascii(37, 'a');
  EXPECT_EQ(Utf8ToAnsi(ascii + "\xC3\xA9" + ascii + "\xE2\x82\xAC", kRepl),
            ascii + "\xE9" + ascii + "\x80");
}

TEST(AnsiToUtf8, EveryCharacterRoundTrips) {
  EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf8("\xE9"), "\xC3\xA9");
  EXPECT_EQ(AnsiToUtf8("abc"), "abc");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all), kRepl), all);
}

TEST(WhiteSpace, TrimConvertAndPack) {
  EXPECT_EQ(TrimWs(" \t\r\n"), "");
  EXPECT_EQ(TrimWs("\t a b \n"), "a b");
  EXPECT_EQ(ConvertWs("a\t\nb", true), "a b");
  EXPECT_EQ(ConvertWs("a\t\nb", false), "a  b");
  EXPECT_EQ(ConvertWs(" a  b ", true), " a b ");
  for (const char* text : {"", "   ", " x  y ", "\tx\r\n\ty\n", "xy", "a \x0B b"}) {
    SCOPED_TRACE(text);
    std::string packed = text;
    trimAndPackWs(packed);
    EXPECT_EQ(packed, ConvertWs(TrimWs(text), true));
  }
}

TEST(Span, LastBeforeFirstIsEmpty) {
  const char text[] = "abcdef";
  EXPECT_EQ(StrSFPas(text + 1, text + 3), "bcd");
  EXPECT_EQ(StrSFPas(text + 2, text + 2), "c");
  EXPECT_EQ(StrSFPas(text + 3, text + 1), "");
}

}  // namespace
}  // namespace td
