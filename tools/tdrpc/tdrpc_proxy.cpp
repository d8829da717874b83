/*
 * Picks the proxy a call goes through. A --proxy option is used first: an empty value means a
 * direct call, and other values are parsed and then checked against --noproxy. Without --proxy,
 * proxyFromEnvironment decides, with --noproxy passed along. Parsing errors from either path are
 * rethrown as UsageError.
 */
#include "tdrpc/tdrpc_proxy.h"

#include "tdrpc/tdrpc_arguments.h"

namespace td::tdrpc {
namespace {

// HOST:PORT, or the URL form of the variables, which users bring along from them; credentials
// stay out of it, where every user of the machine could read them in the process list.
HostPort parseProxyOption(const std::string& text) {
  // Text without "://" is read as plain HOST:PORT. The URL form goes through the same parser as
  // the proxy variables.
  if (text.find("://") == std::string::npos) return parseHostPort(text);
  EnvironmentProxy proxy;
  try {
    proxy = parseProxyVariable("--proxy", text);
  } catch (const EProxyVariable& error) {
    throw UsageError(error.what());
  }
  if (proxy.user) {
    throw UsageError(
        "--proxy takes no user name or password, which others could read in the process list: "
        "give them with --proxy-user and TDRPC_PROXY_PASSWORD");
  }
  return HostPort{proxy.host, proxy.port};
}

}  // namespace

ProxyChoice chooseProxy(const EnvironmentLookup& environment, const ServiceUrl& url,
                        const std::optional<std::string>& proxyOption,
                        const std::optional<std::string>& noProxyOption) {
  ProxyChoice choice;
  if (proxyOption) {
    // An empty --proxy returns the default choice, whose empty host means direct. The environment
    // is never consulted.
    if (proxyOption->empty()) return choice;
    const HostPort proxy = parseProxyOption(*proxyOption);
    // The value is parsed before this check, so a bad --proxy raises UsageError even for a host
    // that would be bypassed.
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
    // Only the environment path sets user and password here. The --proxy path leaves them unset.
    choice.user = fromEnvironment.proxy->user;
    choice.password = fromEnvironment.proxy->password;
  }
  return choice;
}

}  // namespace td::tdrpc
