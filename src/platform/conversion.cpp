#include "platform/conversion.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/ascii.h"
#include "platform/errors.h"

namespace td {
namespace {

// Strips a leading sign. std::from_chars takes "-" but not "+".
std::string_view takeSign(std::string_view text, bool& negative) {
  negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

std::optional<std::int32_t> tryStrToInt(std::string_view text) {
  bool negative = false;
  const std::string_view digits = takeSign(ascii::trimBlanks(text), negative);
  // The sign is taken already: a second one is no number.
  if (digits.empty() || !ascii::isDigit(digits.front())) return std::nullopt;
  const std::optional<std::int64_t> magnitude = ascii::parseDecimal(digits);
  if (!magnitude) return std::nullopt;
  const std::int64_t value = negative ? -*magnitude : *magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<double> tryStrToFloat(std::string_view text) {
  bool negative = false;
  std::string_view number = takeSign(ascii::trimBlanks(text), negative);
  // Only digits or a point may start the number: this keeps out inf, nan and a second sign.
  if (number.empty() || !(ascii::isDigit(number.front()) || number.front() == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const char* end = number.data() + number.size();
  auto [ptr, error] = std::from_chars(number.data(), end, value, std::chars_format::general);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return negative ? -value : value;
}

std::int32_t strToInt(std::string_view text) {
  if (auto value = tryStrToInt(text)) return *value;
  throw ConversionError(text, "integer value");
}

double strToFloat(std::string_view text) {
  if (auto value = tryStrToFloat(text)) return *value;
  throw ConversionError(text, "floating-point value");
}

bool strToBool(std::string_view text) {
  // What nearly every server sends.
  if (text.size() == 1 && (text[0] == '0' || text[0] == '1')) return text[0] == '1';
  if (auto number = tryStrToFloat(text)) return *number != 0;
  const std::string_view word = ascii::trimBlanks(text);
  if (ascii::equalsIgnoringCase(word, "true")) return true;
  if (ascii::equalsIgnoringCase(word, "false")) return false;
  throw ConversionError(text, "boolean value");
}

void appendInt(std::string& out, std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

namespace {

// %.15g through the slower precision path; trailing zeros are already gone.
void appendFloatFifteenDigits(std::string& out, double value) {
  char buffer[40];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  const char* end = result.ptr;
  const auto* exponent = static_cast<const char*>(std::memchr(buffer, 'e', end - buffer));
  if (exponent == nullptr) {
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    return;
  }
  // "1e+15" becomes "1E15", "1.5e-05" becomes "1.5E-5".
  out.append(buffer, static_cast<std::size_t>(exponent - buffer));
  out += 'E';
  const char* digits = exponent + 1;
  if (*digits == '-') out += '-';
  if (*digits == '-' || *digits == '+') ++digits;
  while (digits + 1 < end && *digits == '0') ++digits;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

// When the shortest text that reads back as the value has at most 15 digits, it is what
// rounding to 15 digits gives (a double's rounding error is far below half a unit of the
// 15th digit), so the fast shortest conversion serves and only longer values take the
// precision path.
void appendFloat(std::string& out, double value) {
  if (!std::isfinite(value)) {
    throw ConversionError(std::isnan(value) ? "NaN" : (value > 0 ? "+infinity" : "-infinity"),
                          "number to write as text");
  }
  if (value == 0) {
    out += '0';
    return;
  }
  // Subnormals carry fewer bits than 15 digits need, so the argument above fails for them.
  if (std::fabs(value) < std::numeric_limits<double>::min()) {
    appendFloatFifteenDigits(out, value);
    return;
  }
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  // Shortest scientific text: [-]d[.ddd]e(+|-)xx
  const char* p = buffer;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[20];
  int count = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  if (count > 15) {
    appendFloatFifteenDigits(out, value);
    return;
  }
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, exponent);

  if (negative) out += '-';
  if (exponent < -4 || exponent >= 15) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    out += 'E';
    appendInt(out, exponent);
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits, static_cast<std::size_t>(count));
  } else if (count <= exponent + 1) {
    out.append(digits, static_cast<std::size_t>(count));
    out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
  } else {
    out.append(digits, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out.append(digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
  }
}

std::string floatToStr(double value) {
  std::string text;
  appendFloat(text, value);
  return text;
}

}  // namespace td
