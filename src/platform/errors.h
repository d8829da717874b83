#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exception.h"

namespace td {

// Text that is not a number, a boolean or a date where one is expected.
class ConversionError : public Exception {
 public:
  ConversionError(std::string_view text, std::string_view expected);
};

// An index outside the items of a list.
class ListIndexError : public Exception {
 public:
  ListIndexError(std::int64_t index, std::int64_t count);
};

class FileOpenError : public Exception {
 public:
  FileOpenError(std::string_view path, std::string_view reason);
};

class FileCreateError : public Exception {
 public:
  FileCreateError(std::string_view path, std::string_view reason);
};

class StreamReadError : public Exception {
 public:
  explicit StreamReadError(std::string_view reason);
};

class StreamWriteError : public Exception {
 public:
  explicit StreamWriteError(std::string_view reason);
};

// A capped stream asked to grow past its cap.
class StreamCapExceeded : public StreamWriteError {
 public:
  explicit StreamCapExceeded(std::int64_t cap);
  std::int64_t Cap() const { return cap_; }

 private:
  std::int64_t cap_;
};

// Year, month and day that make no date between 1 January 1 and 31 December 9999, or a
// date-time value outside that range.
class DateEncodeError : public Exception {
 public:
  DateEncodeError(int year, int month, int day);
  explicit DateEncodeError(double value);
};

class TimeEncodeError : public Exception {
 public:
  TimeEncodeError(int hour, int minute, int second, int millisecond);
};

// A size computation that would not fit in size_t.
class SizeOverflowError : public Exception {
 public:
  explicit SizeOverflowError(std::string_view what);
};

}  // namespace td
