#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace td {

// Locale-free conversions between text and numbers: "." is the decimal separator whatever
// the process locale. The whole text must be a number, with optional surrounding blanks
// (space, tab, CR, LF) and an optional sign; no hex, no inf or nan.

std::optional<std::int32_t> tryStrToInt(std::string_view text);
std::optional<double> tryStrToFloat(std::string_view text);

// Raise ConversionError naming the text when it does not convert or is out of range.
std::int32_t strToInt(std::string_view text);
double strToFloat(std::string_view text);
// A number is true when it is not zero; otherwise "True" or "False" in any letter case.
bool strToBool(std::string_view text);

// Shortest text with at most 15 significant digits; scientific form ("1E15", "1.5E-5") from
// exponent 15 up and below -4; "0" for negative zero. Raises ConversionError for NaN and
// infinities.
std::string floatToStr(double value);

// Appends the decimal text of value to out.
void appendInt(std::string& out, std::int64_t value);
void appendFloat(std::string& out, double value);

}  // namespace td
