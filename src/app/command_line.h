#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/service_url.h"
#include "platform/exception.h"

namespace td {

// A command line the program cannot follow; the message names the argument.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  // Where --service points the calls; its path defaults to the key service's end point.
  std::optional<ServiceUrl> service;
  std::optional<std::uint16_t> keyNumber;
};

// The arguments after the program's name, read by QCommandLineParser (no application object
// needed). Raises EUsageError for the first unknown option or stray argument, missing value,
// bad URL or bad dongle number, naming the argument as typed.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace td
