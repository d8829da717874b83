#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/uri.h"

namespace td {

// The proxy variables of the process environment, read the way command-line tools on the
// system read them, so that one setting serves them all:
//   https URLs: https_proxy, HTTPS_PROXY, then all_proxy, ALL_PROXY;
//   http URLs:  http_proxy (lower case only: a CGI program finds a request's "Proxy:" header
//               in HTTP_PROXY, so that name is not the user's), then all_proxy, ALL_PROXY;
//   bypass:     no_proxy, then NO_PROXY.
// The first of each group that is set and not empty counts; an empty variable counts as unset.

// One environment variable's value, or nothing when it is unset. The production lookup reads
// the process environment; tests hand in a table.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvironmentLookup processEnvironment();

// A proxy variable that cannot be used. The message names the variable and quotes its value
// with any password masked.
class EProxyVariable : public EIdURIException {
 public:
  using EIdURIException::EIdURIException;
};

// A proxy as a variable gives it.
struct EnvironmentProxy {
  std::string host;  // ASCII form (IDNA 2008 for a name typed in Unicode); IPv6 without brackets
  int port = 80;
  std::optional<std::string> user;      // present when the value carries user information
  std::optional<std::string> password;  // present when the user information has a ":"
  std::string variable;                 // the name it was read from, e.g. "https_proxy"
};

// Reads "[http://][USER[:PASSWORD]@]HOST[:PORT][/...]": the scheme in any case or none (then
// http), user and password percent-decoded and UTF-8, an IPv6 host in brackets, the port 1 to
// 65535 (80 when left out), anything after the host and port ignored. Raises EProxyVariable
// naming `variable` for another scheme (socks5://, https://, ...), no host, a bad port,
// brackets that hold no IPv6 address, blanks or control characters, a bad percent escape,
// credentials that are no UTF-8 and a host name with no ASCII form.
EnvironmentProxy parseProxyVariable(std::string_view variable, std::string_view value);

// Whether `host` (a name, or an IPv4 or IPv6 address with or without brackets) is in the
// no_proxy list: entries separated by commas or blanks, compared without regard to case;
// "*" matches every host; a name matches itself and every name below it ("example.com" and
// ".example.com" both match "example.com" and "www.example.com", not "myexample.com"; "*." is
// read as "."); an address or a CIDR range ("10.0.0.0/8", "::1", "[2001:db8::]/32") matches
// the addresses in it and no name; a port after an entry is ignored; a trailing dot on either
// side is ignored; an entry that reads as none of these matches nothing.
bool hostInNoProxyList(std::string_view list, std::string_view host);

// What the environment says for a call to `host` over http or https.
struct ProxyFromEnvironment {
  std::optional<EnvironmentProxy> proxy;  // empty: connect directly
  // When a proxy variable is set but the bypass list names the host: the list's origin
  // ("no_proxy", "NO_PROXY", or the caller's name for its own list). Empty otherwise.
  std::string bypassedBy;
};

// The proxy for a call, from the variables above. `noProxyList`, when given, is used instead
// of no_proxy/NO_PROXY and is called `noProxyName` in bypassedBy. The bypass list is read
// first, so a host it names never depends on a proxy variable's value. Raises EProxyVariable
// for a proxy variable that cannot be used.
ProxyFromEnvironment proxyFromEnvironment(const EnvironmentLookup& lookup, bool https,
                                          std::string_view host,
                                          std::optional<std::string_view> noProxyList = {},
                                          std::string_view noProxyName = {});

}  // namespace td
