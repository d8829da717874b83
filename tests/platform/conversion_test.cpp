/*
 * Checks the text conversions for numbers and booleans. strToInt takes blank-padded signed decimal
 * within the int32 range and otherwise throws a ConversionError that quotes the text. strToFloat
 * and strToBool are checked for what they accept and what they refuse. floatToStr is checked
 * against fixed cases, against a 15-digit reference on pseudo-random bit patterns, and by a round
 * trip through strToFloat.
 */
#include "platform/conversion.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/errors.h"

namespace td {
namespace {

// Blanks may be tab, CR or LF on either side, and a single leading "+" is allowed.
TEST(ConversionInt, AcceptsDecimalWithBlanksAndSign) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-42", -42},
      {"+7", 7},
      {" 12 ", 12},
      {"\t\r\n5\n", 5},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"007", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(strToInt(c.text), c.value);
  }
}

TEST(ConversionInt, RejectsEverythingElseNamingTheText) {
  const char* cases[] = {"",
                         " ",
                         "-",
                         "+-1",
                         "1 2",
                         "0x10",
                         "1e3",
                         "2147483648",
                         "-2147483649",
                         "12a",
                         "1.0",
                         "--1",
                         "99999999999999999999999"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      strToInt(text);
      // FAIL() returns from the test, so the first text that is accepted ends the loop.
      FAIL() << "no error";
    } catch (const ConversionError& error) {
      // The message must contain the text in single quotes, so even the empty input shows up as
      // ''.
      EXPECT_NE(std::string(error.what()).find(std::string("'") + text + "'"), std::string::npos)
          << error.what();
    }
  }
}

TEST(ConversionFloat, ParsesWithPointWhateverTheLocale) {
  struct Case {
    const char* text;
    double value;
  };
  // A leading point, an upper-case exponent and a "+" sign are all accepted.
  const Case cases[] = {{"1.5", 1.5},  {"-0.25", -0.25},   {" 3 ", 3.0}, {".5", 0.5},
                        {"1E3", 1000}, {"2.5e-3", 0.0025}, {"+4", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(strToFloat(c.text), c.value);
  }
  // "1,5" must fail in every locale. "1e999" overflows double and is refused rather than turned
  // into infinity.
  const char* bad[] = {"", "1,5", "inf", "nan", "-inf", "0x1p3", "1e999", "1.5.2", "e5", "1e"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(strToFloat(text), ConversionError);
  }
}

// Any nonzero number is true ("-2.5"), and "0.0" is false. Only the words true and false count, in
// any case, so "yes" throws.
TEST(ConversionBool, NumbersAndWordsInAnyCase) {
  EXPECT_TRUE(strToBool("1"));
  EXPECT_TRUE(strToBool("-2.5"));
  EXPECT_FALSE(strToBool("0"));
  EXPECT_FALSE(strToBool("0.0"));
  EXPECT_TRUE(strToBool("TRUE"));
  EXPECT_TRUE(strToBool("tRuE"));
  EXPECT_FALSE(strToBool("False"));
  EXPECT_THROW(strToBool("yes"), ConversionError);
  EXPECT_THROW(strToBool(""), ConversionError);
}

TEST(ConversionFloatText, ShortestFormWithFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // At most 15 significant digits are kept and trailing zeros are dropped. Fixed notation is used
  // for decimal exponents from -4 to 14. For example, 0.1 + 0.2 = 0.30000000000000004 rounds to
  // 0.300000000000000, which becomes "0.3". Likewise 1e14 stays fixed while 1e15 gives "1E15", and
  // -0.0 prints as "0".
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e15, "1.5E15"},
      {1234567890123456789.0, "1.23456789012346E18"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-2.5e-7, "-2.5E-7"},
      {1e100, "1E100"},
      {1e-300, "1E-300"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {0.1 + 0.2, "0.3"},
      {3.2569999999999997, "3.257"},
      {1e14, "100000000000000"},
      {12345.678, "12345.678"},
      {-0.000123, "-0.000123"},
      {2.5e-5, "2.5E-5"},
      {1.0 / 7.0 * 1e20, "1.42857142857143E19"},
      {5e-324, "4.94065645841247E-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(floatToStr(c.value), c.text);
  }
  // NaN and both infinities have no text form and throw.
  EXPECT_THROW(floatToStr(std::nan("")), ConversionError);
  EXPECT_THROW(floatToStr(std::numeric_limits<double>::infinity()), ConversionError);
  EXPECT_THROW(floatToStr(-std::numeric_limits<double>::infinity()), ConversionError);
}

// The reference: %.15g through the precision conversion, with the exponent written the way
// the wire form wants it ("E", no "+", no leading zeros).
std::string fifteenDigitReference(double value) {
  char buffer[64];
  // General format with precision 15 behaves like printf's %.15g: for example 1e-5 comes out as
  // "1e-05".
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  // std::stoi takes the sign and drops leading zeros, so "e-05" becomes "E-5" and "e+18" becomes
  // "E18".
  const int exponent = std::stoi(text.substr(e + 1));
  return text.substr(0, e) + "E" + std::to_string(exponent);
}

TEST(ConversionFloatText, MatchesFifteenDigitRoundingOnRandomValues) {
  // A xorshift generator with a fixed seed, so every run checks the same values. Each state's bits
  // are copied into a double, so all exponents and mantissas come up.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double value;
    std::memcpy(&value, &state, sizeof value);
    // Zero is skipped because the reference would print -0.0 as "-0", while floatToStr prints "0".
    if (!std::isfinite(value) || value == 0) continue;
    // Also values with few digits, where the shortest form is short.
    const double rounded = std::round(value * 1000) / 1000;
    for (double candidate : {value, rounded, static_cast<double>(static_cast<float>(value))}) {
      if (!std::isfinite(candidate) || candidate == 0) continue;
      // ASSERT stops at the first mismatch, and the state is printed so that the value can be
      // reproduced.
      ASSERT_EQ(floatToStr(candidate), fifteenDigitReference(candidate)) << state;
    }
  }
}

TEST(ConversionFloatText, RoundTripsThroughParse) {
  const double values[] = {3.14159, -1e-10, 6.02214076e23, 42.0, 0.5};
  for (double value : values) {
    // EXPECT_DOUBLE_EQ allows 4 units in the last place, since 15 digits cannot always restore
    // every bit of a double.
    EXPECT_DOUBLE_EQ(strToFloat(floatToStr(value)), value);
  }
}

}  // namespace
}  // namespace td
