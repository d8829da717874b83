#include "tdrpc/tdrpc_hints.h"

#include "http/http.h"
#include "http/uri.h"
#include "net/net_exception.h"
#include "net/stack.h"
#include "tls/ssl_exception.h"
#include "xmlrpc/rpc_error.h"

namespace td::tdrpc {
namespace {

std::string hostPort(const std::string& host, int port) {
  return TIdURI::HostInUrl(host) + ":" + std::to_string(port);
}

// " (from https_proxy)" for a proxy a variable named, so that the user knows what to change.
std::string proxyOrigin(const CallTarget& target) {
  if (target.proxySource.empty() || target.proxySource == "--proxy") return {};
  return " (from " + target.proxySource + ")";
}

// The address the connection went to: the proxy when there is one.
std::string connectionTarget(const CallTarget& target) {
  if (target.proxyHost.empty()) return hostPort(target.host, target.port);
  return "the proxy " + hostPort(target.proxyHost, target.proxyPort) + proxyOrigin(target);
}

std::string proxyAuthenticationHint(const CallTarget& target) {
  const bool fromVariable = !target.proxySource.empty() && target.proxySource != "--proxy";
  if (target.proxyUserFrom.empty()) {
    const std::string ways =
        "give --proxy-user NAME with --proxy-password PASS or TDRPC_PROXY_PASSWORD";
    if (!fromVariable) return "the proxy wants a user name and password: " + ways;
    return "the proxy" + proxyOrigin(target) + " wants a user name and password: put them in " +
           target.proxySource +
           " as http://USER:PASSWORD@HOST:PORT (with special characters percent-encoded, "
           "\"@\" as %40), or " +
           ways;
  }
  if (target.proxyPasswordFrom.empty()) {
    return "the proxy refused the user name from " + target.proxyUserFrom +
           " without a password: give one with --proxy-password or TDRPC_PROXY_PASSWORD";
  }
  if (target.proxyUserFrom == target.proxyPasswordFrom) {
    return "the proxy refused the user name or password in " + target.proxyUserFrom +
           ": check them there (special characters percent-encoded, \"@\" as %40), or give "
           "--proxy-user and --proxy-password";
  }
  return "the proxy" + proxyOrigin(target) + " refused its user name or password: check " +
         target.proxyUserFrom + " and " + target.proxyPasswordFrom;
}

std::string statusHint(int status, const CallTarget& target) {
  switch (status) {
    case 401:
      return target.user ? "the server refused the user name or password: check --user and "
                           "--password (or TDRPC_PASSWORD)"
                         : "the server wants a user name and password: give --user NAME with "
                           "--password PASS or TDRPC_PASSWORD";
    case 407:
      return proxyAuthenticationHint(target);
    case 404:
      return "nothing answers at the path \"" + target.endPoint + "\" on " +
             hostPort(target.host, target.port) + ": check the path of the URL";
    default:
      return {};
  }
}

std::string socketHint(int code, const CallTarget& target) {
  switch (code) {
    case kSocketErrorConnectionRefused:
      return "nothing accepts connections at " + connectionTarget(target) +
             ": check the host and port, and that the service runs there";
    case kSocketErrorNetworkUnreachable:
    case kSocketErrorHostUnreachable:
    case kSocketErrorTimedOut:
      return connectionTarget(target) + " could not be reached: check the host and port, and " +
             "the network";
    case kSocketErrorHostNotFound:
    case kSocketErrorTryAgain:
      return "the host name " +
             (target.proxyHost.empty() ? target.host
                                       : "of the proxy " + target.proxyHost + proxyOrigin(target)) +
             " was not found: check its spelling";
    default:
      return {};
  }
}

}  // namespace

std::string failureHint(const std::exception& error, const CallTarget& target) {
  if (const auto* unknown = dynamic_cast<const EXmlRpcOutcomeUnknown*>(&error)) {
    std::string hint = "find out on the server whether the call took effect before you repeat it";
    try {
      std::rethrow_exception(unknown->Cause());
    } catch (const std::exception& cause) {
      if (const std::string first = failureHint(cause, target); !first.empty()) {
        hint = first + "; " + hint;
      }
    } catch (...) {
    }
    return hint;
  }
  if (const auto* reply = dynamic_cast<const EIdHTTPProtocolException*>(&error)) {
    // The message already says which scheme was asked for; no password would help.
    if (!reply->UnspokenSchemes().empty()) return {};
    return statusHint(reply->ReplyErrorCode(), target);
  }
  if (const auto* socket = dynamic_cast<const EIdSocketError*>(&error)) {
    return socketHint(socket->LastError(), target);
  }
  if (dynamic_cast<const EIdOSSLLoadingRootCertError*>(&error) != nullptr) {
    return "the file \"" + target.rootCertificateFile +
           "\" given to --cacert is missing or unreadable, or holds no PEM certificate: give "
           "the PEM file of the root that signed the server's certificate";
  }
  if (dynamic_cast<const EIdConnectTimeout*>(&error) != nullptr) {
    return connectionTarget(target) +
           " did not answer in time: check the host and port, or wait longer with "
           "--connect-timeout SECONDS";
  }
  if (dynamic_cast<const EIdCallTimeout*>(&error) != nullptr) {
    return connectionTarget(target) +
           " answered too slowly: check the server's load and the network, or wait longer with "
           "--max-time SECONDS";
  }
  return {};
}

}  // namespace td::tdrpc
