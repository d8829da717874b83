#pragma once

#include <optional>
#include <string>

#include "http/proxy_environment.h"
#include "http/service_url.h"

namespace td::tdrpc {

// The proxy a call goes through, and where the user set it.
struct ProxyChoice {
  std::string host;  // empty: the call goes direct
  int port = 0;
  std::string source;                   // "--proxy" or the variable's name, with a host
  std::optional<std::string> user;      // from the variable's user information
  std::optional<std::string> password;  // from the variable's user information
  // "--noproxy", "no_proxy" or "NO_PROXY" when that list sent the call direct past a proxy.
  std::string bypassedBy;
};

// --proxy wins over every variable, and an empty --proxy switches proxies off; without it the
// environment's proxy variables count (http/proxy_environment.h). --noproxy LIST takes the
// place of no_proxy/NO_PROXY and applies to --proxy too. `proxyOption` and `noProxyOption` are
// set when the option was given. Raises UsageError for a --proxy value or a proxy variable
// that cannot be used, naming the option or the variable.
ProxyChoice chooseProxy(const EnvironmentLookup& environment, const ServiceUrl& url,
                        const std::optional<std::string>& proxyOption,
                        const std::optional<std::string>& noProxyOption);

}  // namespace td::tdrpc
