#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "tls/ssl_version.h"
#include "xmlrpc/rpc_client_parser.h"
#include "xmlrpc/rpc_interfaces.h"

namespace td {

class TIdConnectionIntercept;
class TIdHTTP;
class TIdSSLIOHandlerSocket;

// Executes one XML-RPC call: writes the request document, posts it over HTTP or HTTPS (optionally
// through a proxy; credentials answer Basic and Digest, and go out in Basic form before a challenge
// only to servers and proxies that have not asked this program for Digest) and parses the reply.
// The settings are read afresh by every call. With KeepConnection the HTTP client, its TLS handler
// and the connection the server left open carry over to the next call that has the same connection
// settings (see TRPCClient::setKeepConnection for when a call is made again); every request is made
// exactly as on a new client, and nothing else of a call (its deadline, its abort, its result)
// outlives it.
class TRpcCaller : public TRpcClientParser {
 public:
  TRpcCaller();
  ~TRpcCaller() override;
  TRpcCaller(const TRpcCaller&) = delete;
  TRpcCaller& operator=(const TRpcCaller&) = delete;

  static constexpr int kDefaultConnectTimeout = 10'000;
  static constexpr int kDefaultReadTimeout = 30'000;
  static constexpr int kDefaultCallTimeout = 120'000;
  static constexpr std::int64_t kDefaultMaxReplySize = std::int64_t{64} << 20;

  // Clears the function (method name and parameters) after a call that returned, fault or
  // not; a call that raised leaves it as it was. The call may be made again only when its
  // method is among RepeatableMethods.
  RpcResultPtr Execute(const RpcFunctionPtr& function);
  // Posts an already written request document and parses the reply. The result is handed
  // over: the caller keeps no reference to it.
  RpcResultPtr Execute(const std::string& request, bool repeatable = false);
  // The HTTP exchange alone: the reply body. repeatable: the request may reach the server
  // twice without harm. Raises EXmlRpcOutcomeUnknown when the connection failed or a timeout
  // passed after the request had left and before the whole reply came, the transport's
  // other exceptions (connection, HTTP status, TLS; EIdCallTimeout once CallTimeout has
  // passed), EXmlRpcError for a host name or end point that would change the request, and
  // for a reply larger than MaxReplySize.
  std::string Post(const std::string& request, bool repeatable = false);
  // "http://host[:port]endpoint" (or https), the port left out when it is the scheme's own
  // and an IPv6 address in brackets.
  // Raises EXmlRpcError for blanks or control characters in the host name or end point, or an
  // end point that does not start with "/".
  std::string Url() const;
  // Closes a kept connection; the next call opens a new one.
  void CloseConnection();

  std::string HostName;
  std::int32_t HostPort = 80;
  std::string EndPoint;
  std::string ProxyName;
  std::int32_t ProxyPort = 0;
  std::string ProxyUserName;
  std::string ProxyPassword;
  bool ProxyBasicAuth = false;
  bool SSLEnabled = false;
  std::string SSLRootCertFile;
  std::string SSLCertFile;
  std::string SSLKeyFile;
  TIdSSLVersion SSLVersion = sslvSSLv2;
  // Check the server's certificate chain and name (against SSLRootCertFile when set, else
  // the system's trust store). Off hands the credentials to anyone in the middle.
  bool SSLVerifyServer = true;
  bool BasicAuth = false;
  std::string UserName;
  std::string Password;
  // Milliseconds; 0 waits for ever.
  int ConnectTimeout = kDefaultConnectTimeout;
  int ReadTimeout = kDefaultReadTimeout;
  // Milliseconds for the whole exchange: name lookup, connect, TLS handshake, request and
  // reply, however many waits and bytes they take; 0 sets no limit.
  int CallTimeout = kDefaultCallTimeout;
  std::int64_t MaxReplySize = kDefaultMaxReplySize;
  // Borrowed; sees every byte of each connection a call makes (TLS already taken off), for
  // tracing. None by default, and then no byte is copied for it.
  TIdConnectionIntercept* Intercept = nullptr;
  bool KeepConnection = true;
  // Methods that only read, so that the server may run them twice without harm.
  std::set<std::string, std::less<>> RepeatableMethods;

 private:
  // Hands the certificate files and the protocol choice to the TLS handler.
  void configureTls(TIdSSLIOHandlerSocket& handler) const;
  // Everything a connection depends on: a kept one serves only a call with the same.
  std::string connectionKey() const;
  // The HTTP client (and TLS handler) for this call: the kept one when its key matches.
  TIdHTTP& client(const std::string& key);
  void setUpExchange(TIdHTTP& http, std::size_t bodySize);
  // Who this call's server and proxy are, for remembering the scheme each asked for.
  std::string serverOrigin() const;
  std::string proxyOrigin() const;

  // Declared before the HTTP client, so the client goes first and the handler after it.
  std::unique_ptr<TIdSSLIOHandlerSocket> tls_;
  std::unique_ptr<TIdHTTP> http_;
  std::string key_;
  // The server's and the proxy's names for remembering the scheme each asked for.
  std::string serverOrigin_;
  std::string proxyOrigin_;
};

}  // namespace td
