#pragma once

#include <exception>
#include <string>

namespace td::tdrpc {

// Where a call went and with what, as far as a hint needs it.
struct CallTarget {
  std::string host;
  int port = 0;
  std::string endPoint;
  std::string proxyHost;  // empty without a proxy
  int proxyPort = 0;
  std::string proxySource;  // "--proxy", or the variable the proxy came from
  bool user = false;        // --user was given
  // Where the proxy's user name and password came from: "--proxy-user", "--proxy-password",
  // "TDRPC_PROXY_PASSWORD" or the proxy variable; empty when there is none.
  std::string proxyUserFrom;
  std::string proxyPasswordFrom;
  std::string rootCertificateFile;  // --cacert, empty without
};

// What to try next after a call failed with `error`, naming tdrpc's options; empty when
// there is no better advice than the message itself.
std::string failureHint(const std::exception& error, const CallTarget& target);

}  // namespace td::tdrpc
