#pragma once

#include <string>
#include <string_view>

#include "http/service_url.h"
#include "platform/exception.h"
#include "xmlrpc/rpc_client.h"

namespace td::tdrpc {

// A command line that asks for something tdrpc cannot do; exit status 2.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

// The service URL as td::parseServiceUrl reads it, with the path "/" when none is given;
// raises UsageError in tdrpc's words.
ServiceUrl parseServiceUrl(std::string_view url);

struct HostPort {
  std::string host;
  int port = 0;
};
// "HOST:PORT" of a proxy, or "[IPv6 address]:PORT"; host holds the address without brackets.
// An IPv6 address without brackets is refused: its last group could be the port or not.
HostPort parseHostPort(std::string_view text);

// Command-line text and calls are UTF-8: the text as it is, or UsageError naming `what` for
// text that is no valid UTF-8.
std::string checkedUtf8(std::string_view text, std::string_view what);

// Letters, digits, "_", ".", ":" and "/", at least one.
bool isValidMethodName(std::string_view name);

// Adds one "TYPE/VALUE" parameter (i, s, b, d, t, 6 or j) to the pending call; raises
// UsageError naming the parameter when it does not convert.
void addParameter(TRPCClient& client, std::string_view parameter);

// The SECONDS of --connect-timeout and --max-time: a number greater than 0, fractions allowed
// ("2.5"), as whole milliseconds rounded up, so that no short wait turns into the facade's 0
// (no limit). Raises UsageError naming the option for anything else and for more than
// kMaxSeconds.
inline constexpr int kMaxSeconds = 86400;
int parseSeconds(std::string_view seconds, std::string_view option);

}  // namespace td::tdrpc
