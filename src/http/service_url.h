#pragma once

#include <string>
#include <string_view>

#include "http/uri.h"

namespace td {

// Where a program sends its calls, read from a URL its user typed.
struct ServiceUrl {
  std::string host;
  int port = 80;
  std::string endPoint;
  bool https = false;
};

// Why a service URL was refused; each program words the reason for its own users.
enum class ServiceUrlFault { BlankOrControl, Scheme, UserInfo, NoHost, BadAddress, Port, HostName };

class EServiceUrl : public EIdURIException {
 public:
  // detail is the text after the host's ":" when the port is at fault, and why the host has
  // no ASCII form when the host name is.
  EServiceUrl(ServiceUrlFault fault, std::string_view url, std::string detail = {});

  ServiceUrlFault fault() const { return fault_; }
  // The text after the host's ":" when the port is at fault.
  const std::string& portText() const { return portText_; }
  // Why a host name has no ASCII form.
  const std::string& hostNameFault() const { return portText_; }

 private:
  ServiceUrlFault fault_;
  std::string portText_;
};

// "http://host[:port][/path][?query]" or https, split as the HTTP engine splits it (TIdURI);
// the host may be an IPv6 address in brackets ("http://[::1]:8080/RPC2"), which host holds
// without them, or a name typed in Unicode, which host holds in its ASCII form (asciiHostName). The
// port defaults to the scheme's (80, 443), the path to defaultEndPoint (to
// "/" before a query); path and query are kept as typed, with backslashes read as slashes, and
// a fragment is dropped. Raises EServiceUrl for blanks or control characters anywhere, another
// scheme (or one not in lower case), user information (also an empty one), no host, brackets
// that hold no IPv6 address or are followed by anything but a port, a host name with no ASCII
// form, and a port that is not 1 to 65535 in at most six digits.
ServiceUrl parseServiceUrl(std::string_view url, std::string_view defaultEndPoint);

}  // namespace td
