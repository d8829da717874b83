#include "app/command_line.h"

#include <algorithm>

#include "app/key_service.h"

namespace td {
namespace {

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits only, so "+5", " 5" and "0x10" are refused; the limit guards the sum.
std::optional<std::uint32_t> parseBounded(std::string_view text, std::uint32_t maximum) {
  if (!isDigits(text) || text.size() > 6) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  if (value > maximum) return std::nullopt;
  return value;
}

}  // namespace

ServiceAddress parseServiceUrl(std::string_view url) {
  const auto bad = [&](const std::string& why) {
    return EUsageError("--service " + std::string(url) + ": " + why);
  };
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; })) {
    throw bad("blanks and control characters are not allowed");
  }
  ServiceAddress address;
  std::string_view rest = url;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
    address.https = true;
    address.port = 443;
  } else {
    throw bad("the URL must start with http:// or https://");
  }
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  address.endPoint = slash == std::string_view::npos ? std::string(kServiceEndPoint)
                                                     : std::string(rest.substr(slash));
  if (authority.find('@') != std::string_view::npos) {
    throw bad("user information belongs in no URL; the program has its own credentials");
  }
  const std::size_t colon = authority.rfind(':');
  address.host = std::string(authority.substr(0, colon));
  if (address.host.empty()) throw bad("the host name is missing");
  if (colon != std::string_view::npos) {
    const auto port = parseBounded(authority.substr(colon + 1), 65535);
    if (!port || *port == 0) throw bad("the port must be a number from 1 to 65535");
    address.port = static_cast<std::int32_t>(*port);
  }
  return address;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw EUsageError(argument + " needs a value");
      return arguments[++i];
    };
    if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--version") {
      line.version = true;
    } else if (argument == "--service") {
      line.service = parseServiceUrl(value());
    } else if (argument == "--key") {
      const std::string& text = value();
      const auto key = parseBounded(text, 65535);
      if (!key) throw EUsageError("--key " + text + ": the dongle number is from 0 to 65535");
      line.keyNumber = static_cast<std::uint16_t>(*key);
    } else {
      throw EUsageError("unknown argument " + argument);
    }
  }
  return line;
}

std::string usageText() {
  return "Usage: tandrel-keys [--service URL] [--key N]\n"
         "       tandrel-keys --help | --version\n"
         "\n"
         "Shows what the Tandrel Dongle Server holds for your licence key.\n"
         "\n"
         "  --service URL  use another key service: http://host[:port][/path] or https://...;\n"
         "                 the path defaults to " +
         std::string(kServiceEndPoint) +
         "\n"
         "  --key N        preset the dongle number (0 to 65535)\n"
         "  --help         show this text\n"
         "  --version      show the program's name and version\n";
}

}  // namespace td
