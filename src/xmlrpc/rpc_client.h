#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/date_time.h"
#include "platform/stream.h"
#include "xmlrpc/rpc_caller.h"
#include "xmlrpc/rpc_function.h"

namespace td {

// The component through which the application makes every remote call: it carries the
// connection settings, collects one call's method name and parameters, executes it and keeps
// the result. Calling order: add the parameters and set the method name, Execute, then read
// the error message or the result.
class TRPCClient {
 public:
  TRPCClient();
  ~TRPCClient();
  TRPCClient(const TRPCClient&) = delete;
  TRPCClient& operator=(const TRPCClient&) = delete;

  // Each adds one parameter at the end of the pending call, creating the call first.
  void addParam(std::string_view text);
  void addParam(const char* text) { addParam(std::string_view(text)); }
  void addParam(std::int32_t value);
  void addParam(bool value);
  void addParam(double value);
  void addParam(RpcStructPtr value);
  void addParam(RpcArrayPtr value);
  void addParamBase64Raw(std::string_view base64);
  void addParamBase64Str(std::string_view data);
  void addParamBase64StrFromFile(const std::string& fileName);
  void addParamBase64StrFromStream(Stream& stream);
  void addParamDateTime(DateTime value);
  void setMethodName(std::string_view name);

  // True when the call produced an error result (a fault, or the errors 600 and 601). The
  // pending call is dropped in every case; an exception (transport, HTTP status, parse)
  // leaves the last result as it was. Raises EXmlRpcError when no call is pending, and
  // EXmlRpcOutcomeUnknown when the request left but no complete reply came (see
  // setKeepConnection).
  bool Execute();
  // Raise EXmlRpcError before any call has returned, and as the result's getters do.
  std::string getErrorMessage() const;
  RpcStructPtr getResultAsStruct() const;
  RpcResultPtr getResult() const;
  // Hands the last result over: the client keeps no reference to it, so that a result built
  // on a worker thread leaves with its only owner. Raises EXmlRpcError when there is none.
  RpcResultPtr takeResult();

  std::string getHostName() const { return caller_->HostName; }
  void setHostName(std::string_view value) { caller_->HostName = value; }
  std::int32_t getHostPort() const { return caller_->HostPort; }
  void setHostPort(std::int32_t value) { caller_->HostPort = value; }
  std::string getProxyName() const { return caller_->ProxyName; }
  void setProxyName(std::string_view value) { caller_->ProxyName = value; }
  std::int32_t getProxyPort() const { return caller_->ProxyPort; }
  void setProxyPort(std::int32_t value) { caller_->ProxyPort = value; }
  std::string getEndPoint() const { return caller_->EndPoint; }
  void setEndPoint(std::string_view value) { caller_->EndPoint = value; }
  bool getSSLEnabled() const { return caller_->SSLEnabled; }
  void setSSLEnabled(bool value) { caller_->SSLEnabled = value; }
  std::string getSSLRootCertFile() const { return caller_->SSLRootCertFile; }
  void setSSLRootCertFile(std::string_view value) { caller_->SSLRootCertFile = value; }
  std::string getSSLCertFile() const { return caller_->SSLCertFile; }
  void setSSLCertFile(std::string_view value) { caller_->SSLCertFile = value; }
  std::string getSSLKeyFile() const { return caller_->SSLKeyFile; }
  void setSSLKeyFile(std::string_view value) { caller_->SSLKeyFile = value; }
  bool getBasicAuthEnabled() const { return caller_->BasicAuth; }
  void setBasicAuthEnabled(bool value) { caller_->BasicAuth = value; }
  std::string getBasicAuthUserName() const { return caller_->UserName; }
  void setBasicAuthUserName(std::string_view value) { caller_->UserName = value; }
  std::string getBasicAuthPassword() const { return caller_->Password; }
  void setBasicAuthPassword(std::string_view value) { caller_->Password = value; }
  bool getProxyBasicAuthEnabled() const { return caller_->ProxyBasicAuth; }
  void setProxyBasicAuthEnabled(bool value) { caller_->ProxyBasicAuth = value; }
  std::string getProxyBasicAuthUserName() const { return caller_->ProxyUserName; }
  void setProxyBasicAuthUserName(std::string_view value) { caller_->ProxyUserName = value; }
  std::string getProxyBasicAuthPassword() const { return caller_->ProxyPassword; }
  void setProxyBasicAuthPassword(std::string_view value) { caller_->ProxyPassword = value; }
  TIdSSLVersion getSSLMethod() const { return caller_->SSLVersion; }
  void setSSLMethod(TIdSSLVersion value) { caller_->SSLVersion = value; }

  // On by default: the server's certificate chain and name are checked.
  bool getSSLVerifyServer() const { return caller_->SSLVerifyServer; }
  void setSSLVerifyServer(bool value) { caller_->SSLVerifyServer = value; }
  // Milliseconds; 0 waits for ever.
  int getConnectTimeout() const { return caller_->ConnectTimeout; }
  void setConnectTimeout(int value) { caller_->ConnectTimeout = value; }
  int getReadTimeout() const { return caller_->ReadTimeout; }
  void setReadTimeout(int value) { caller_->ReadTimeout = value; }
  // Milliseconds one call may take in all, from the name lookup to the reply's last byte
  // (120 s by default; 0 for no limit). A call that takes longer raises EIdCallTimeout.
  int getCallTimeout() const { return caller_->CallTimeout; }
  void setCallTimeout(int value) { caller_->CallTimeout = value; }
  // Replies larger than this raise instead of filling memory.
  std::int64_t getMaxReplySize() const { return caller_->MaxReplySize; }
  void setMaxReplySize(std::int64_t value) { caller_->MaxReplySize = value; }
  // On by default: a connection the server leaves open after a reply (HTTP/1.1 without
  // "close" among its Connection tokens, or HTTP/1.0 with "keep-alive") carries the next call
  // to the same host, port, scheme and proxy with the same TLS settings, which saves the
  // connect and the TLS handshake; the limits of the server's "Keep-Alive: timeout=N, max=M"
  // hold (idle no longer than N seconds less a margin, no more than M further requests). Any
  // change of those settings opens a new connection. Off: every call opens its own
  // connection and closes it.
  //
  // A kept connection is checked before it is used: one the server has closed is replaced
  // by a new connection before any byte of the request is written (that is no repeat). Once
  // the request has left, a server that closed the idle connection and one that read the
  // request, ran it and then closed or crashed look the same. So a call is made again, once
  // and on a new connection, only when it went out on a kept connection, the connection
  // failed before any byte of the reply came, and its method is among the repeatable
  // methods. A call on a new connection is never made again, nor one after a timeout or an
  // abort. Any other failure of the connection, or timeout, after the request left raises
  // EXmlRpcOutcomeUnknown: the server may or may not have run the call.
  bool getKeepConnection() const { return caller_->KeepConnection; }
  void setKeepConnection(bool value) { caller_->KeepConnection = value; }
  // The methods the server may run twice without harm (they only read); none by default.
  const std::set<std::string, std::less<>>& getRepeatableMethods() const {
    return caller_->RepeatableMethods;
  }
  void setRepeatableMethods(std::set<std::string, std::less<>> methods) {
    caller_->RepeatableMethods = std::move(methods);
  }
  // Closes a kept connection now (the next call opens a new one).
  void CloseConnection() { caller_->CloseConnection(); }
  // Sees the bytes each call sends and receives, TLS already taken off (tdrpc --verbose
  // traces with it). Borrowed: it must outlive the calls. None by default.
  TIdConnectionIntercept* getIntercept() const { return caller_->Intercept; }
  void setIntercept(TIdConnectionIntercept* value) { caller_->Intercept = value; }

 private:
  TRpcFunction& pendingCall();

  std::unique_ptr<TRpcCaller> caller_;
  std::shared_ptr<TRpcFunction> pending_;
  RpcResultPtr lastResult_;
};

}  // namespace td
