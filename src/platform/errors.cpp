/*
 * Builds the messages of the exception types declared in errors.h, each assembled once in its
 * constructor and handed to Exception. Two helpers quote a text and join a head with an optional
 * reason.
 */
#include "platform/errors.h"

#include <charconv>
#include <cmath>

namespace td {
namespace {

std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '\'';
  result += text;
  result += '\'';
  return result;
}

// An empty reason leaves the head alone, so no dangling ": " appears.
std::string joined(std::string_view head, std::string_view reason) {
  std::string result(head);
  if (!reason.empty()) {
    result += ": ";
    result += reason;
  }
  return result;
}

}  // namespace

// For text abc and expected "integer value" the message is: 'abc' is not a valid integer value.
ConversionError::ConversionError(std::string_view text, std::string_view expected)
    : Exception(quoted(text) + " is not a valid " + std::string(expected)) {}

// Index 5 with count 1 reads "List index out of bounds (5); the list holds 1 item"; any other
// count takes "items".
ListIndexError::ListIndexError(std::int64_t index, std::int64_t count)
    : Exception("List index out of bounds (" + std::to_string(index) + "); the list holds " +
                std::to_string(count) + (count == 1 ? " item" : " items")) {}

FileOpenError::FileOpenError(std::string_view path, std::string_view reason)
    : Exception(joined("Cannot open file \"" + std::string(path) + "\"", reason)) {}

FileCreateError::FileCreateError(std::string_view path, std::string_view reason)
    : Exception(joined("Cannot create file \"" + std::string(path) + "\"", reason)) {}

StreamReadError::StreamReadError(std::string_view reason)
    : Exception(joined("Stream read error", reason)) {}

StreamWriteError::StreamWriteError(std::string_view reason)
    : Exception(joined("Stream write error", reason)) {}

// The cap goes into the message and also into cap_, so a handler can read it back with Cap().
StreamCapExceeded::StreamCapExceeded(std::int64_t cap)
    : StreamWriteError("the stream may not grow past " + std::to_string(cap) + " bytes"),
      cap_(cap) {}

DateEncodeError::DateEncodeError(int year, int month, int day)
    : Exception("Invalid date: year " + std::to_string(year) + ", month " + std::to_string(month) +
                ", day " + std::to_string(day)) {}

// The message needs a computed text, so the base is built with an empty one and setMessage fills
// it in afterwards; to_chars writes the shortest form that reads back as the same double.
DateEncodeError::DateEncodeError(double value) : Exception("") {
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    text = value > 0 ? "+infinity" : "-infinity";
  } else {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.assign(buffer, result.ptr);
  }
  setMessage("Invalid date-time value: " + text);
}

TimeEncodeError::TimeEncodeError(int hour, int minute, int second, int millisecond)
    : Exception("Invalid time: hour " + std::to_string(hour) + ", minute " +
                std::to_string(minute) + ", second " + std::to_string(second) + ", millisecond " +
                std::to_string(millisecond)) {}

SizeOverflowError::SizeOverflowError(std::string_view what)
    : Exception("Size overflow: " + std::string(what)) {}

}  // namespace td
