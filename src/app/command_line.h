#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace td {

// A command line the program cannot follow; the message names the argument.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

// Where --service points the calls.
struct ServiceAddress {
  std::string host;
  std::int32_t port = 80;
  std::string endPoint;
  bool https = false;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<ServiceAddress> service;
  std::optional<std::uint16_t> keyNumber;
};

// Raises EUsageError for an unknown option, a missing value or a bad URL or dongle number.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// "http://host[:port][/path]" or "https://…"; the port defaults to the scheme's, the path to
// the key service's usual end point. User information, other schemes, ports outside 1 to
// 65535 and blanks or control characters raise EUsageError.
ServiceAddress parseServiceUrl(std::string_view url);

std::string usageText();

}  // namespace td
