#include "tdrpc/tdrpc_proxy.h"

#include "tdrpc/tdrpc_arguments.h"

namespace td::tdrpc {

ProxyChoice chooseProxy(const EnvironmentLookup& environment, const ServiceUrl& url,
                        const std::optional<std::string>& proxyOption,
                        const std::optional<std::string>& noProxyOption) {
  ProxyChoice choice;
  if (proxyOption) {
    if (proxyOption->empty()) return choice;
    const HostPort proxy = parseHostPort(*proxyOption);
    if (noProxyOption && hostInNoProxyList(*noProxyOption, url.host)) {
      choice.bypassedBy = "--noproxy";
      return choice;
    }
    choice.host = proxy.host;
    choice.port = proxy.port;
    choice.source = "--proxy";
    return choice;
  }
  ProxyFromEnvironment fromEnvironment;
  try {
    fromEnvironment =
        proxyFromEnvironment(environment, url.https, url.host, noProxyOption, "--noproxy");
  } catch (const EProxyVariable& error) {
    throw UsageError(error.what());
  }
  choice.bypassedBy = fromEnvironment.bypassedBy;
  if (fromEnvironment.proxy) {
    choice.host = fromEnvironment.proxy->host;
    choice.port = fromEnvironment.proxy->port;
    choice.source = fromEnvironment.proxy->variable;
    choice.user = fromEnvironment.proxy->user;
    choice.password = fromEnvironment.proxy->password;
  }
  return choice;
}

}  // namespace td::tdrpc
