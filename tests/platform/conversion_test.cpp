#include "platform/conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/errors.h"

namespace td {
namespace {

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
      FAIL() << "no error";
    } catch (const ConversionError& error) {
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
  const Case cases[] = {{"1.5", 1.5},  {"-0.25", -0.25},   {" 3 ", 3.0}, {".5", 0.5},
                        {"1E3", 1000}, {"2.5e-3", 0.0025}, {"+4", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(strToFloat(c.text), c.value);
  }
  const char* bad[] = {"", "1,5", "inf", "nan", "-inf", "0x1p3", "1e999", "1.5.2", "e5", "1e"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(strToFloat(text), ConversionError);
  }
}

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(floatToStr(c.value), c.text);
  }
  EXPECT_THROW(floatToStr(std::nan("")), ConversionError);
  EXPECT_THROW(floatToStr(std::numeric_limits<double>::infinity()), ConversionError);
  EXPECT_THROW(floatToStr(-std::numeric_limits<double>::infinity()), ConversionError);
}

TEST(ConversionFloatText, RoundTripsThroughParse) {
  const double values[] = {3.14159, -1e-10, 6.02214076e23, 42.0, 0.5};
  for (double value : values) {
    EXPECT_DOUBLE_EQ(strToFloat(floatToStr(value)), value);
  }
}

}  // namespace
}  // namespace td
