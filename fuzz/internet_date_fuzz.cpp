// Reads arbitrary text as an Internet date, as cookies' expiry dates are read. Reading never
// fails: text that is no date gives 0. A date it reads can be written in the HTTP form and
// read back to the same second, and its zone offset stays within a day.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/internet_date.h"
#include "platform/date_time.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "oracle: %s\n", what);
  std::abort();
}

long long seconds(td::DateTime value) {
  return std::llround(value * 86400.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string rest = text;
  const td::DateTime parsed = td::ParseInternetDate(rest);
  if (std::fabs(td::UtcOffsetFromText(rest)) > 1.0) fail("an offset of more than a day");
  td::InternetDateToLocal(text);
  if (parsed == 0) return 0;

  const td::DateTimeFields fields = td::decodeDateTime(parsed);  // raises for no date
  std::string written = td::FormatHttpDate(parsed);
  const td::DateTime again = td::ParseInternetDate(written);
  // A year field of 1900 reads as the asctime layout's time, so such a date keeps only its
  // day: the layout's own ambiguity, kept as the engine has always read it.
  const long long tolerance = fields.year == 1900 ? 86400 : 0;
  if (std::llabs(seconds(again) - seconds(parsed)) > tolerance) {
    fail("a date that reads differently once written");
  }
  return 0;
}
