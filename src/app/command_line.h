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

// The arguments split in two: Qt's own standard options with their values (-style Fusion,
// -platform offscreen, -reverse, ...), in "-" or "--" spelling, which go to QApplication as
// every Qt program takes them, and the rest, which are the program's. The values of the
// program's own --service and --key stay with them whatever they look like. Raises
// EUsageError for a Qt option that lacks its value.
struct SplitArguments {
  std::vector<std::string> qt;
  std::vector<std::string> own;
};
SplitArguments splitQtArguments(const std::vector<std::string>& arguments);

// The platform Qt will start on: the last -platform among Qt's options, else the
// QT_QPA_PLATFORM variable's value (which may be empty).
std::string chosenPlatform(const std::vector<std::string>& qtArguments,
                           const char* platformVariable);

}  // namespace td
