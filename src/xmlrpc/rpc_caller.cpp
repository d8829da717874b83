#include "xmlrpc/rpc_caller.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "http/http.h"
#include "http/uri.h"
#include "net/call_abort.h"
#include "net/io_handler_socket.h"
#include "net/net_exception.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/read_memory_stream.h"
#include "platform/utf8.h"
#include "tls/ssl_exception.h"
#include "tls/ssl_io_handler.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {
namespace {

// The connection closed, was reset or failed under the request or the reply.
bool connectionLost(const EIdException& failure) {
  return dynamic_cast<const EIdConnClosedGracefully*>(&failure) != nullptr ||
         dynamic_cast<const EIdSocketError*>(&failure) != nullptr ||
         dynamic_cast<const EIdNotConnected*>(&failure) != nullptr ||
         dynamic_cast<const EIdClosedSocket*>(&failure) != nullptr ||
         dynamic_cast<const EIdOpenSSLError*>(&failure) != nullptr ||
         dynamic_cast<const EIdHTTPBodyCutShort*>(&failure) != nullptr;
}

bool timedOut(const EIdException& failure) {
  return dynamic_cast<const EIdReadTimeout*>(&failure) != nullptr ||
         dynamic_cast<const EIdCallTimeout*>(&failure) != nullptr;
}

// Servers and proxies that answered Basic credentials with a challenge for a stronger scheme
// (Digest). Basic credentials sent before the challenge would be readable by anyone on the
// path, so they go there only in answer to a challenge from then on. Shared by every caller in
// the program, as a browser's session remembers what each site asked for; a peer that asks
// for Basic again gets it in answer to that challenge and is forgotten.
class StrongerSchemePeers {
 public:
  static StrongerSchemePeers& Instance() {
    static StrongerSchemePeers peers;
    return peers;
  }
  bool Holds(const std::string& origin) {
    // Most programs never meet such a peer: no lock for them.
    if (empty_.load(std::memory_order_acquire)) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    return origins_.contains(origin);
  }
  void Note(const std::string& origin, bool stronger) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!stronger) {
      origins_.erase(origin);
      return;
    }
    // A program talks to a handful of servers; the bound only keeps a long run finite.
    if (origins_.size() >= kMaxOrigins) origins_.clear();
    origins_.insert(origin);
    empty_.store(false, std::memory_order_release);
  }

 private:
  static constexpr std::size_t kMaxOrigins = 256;
  std::mutex mutex_;
  std::set<std::string> origins_;
  std::atomic<bool> empty_{true};
};

// Remembers which scheme a challenge from the origin made the client choose.
TIdOnSelectAuthorization rememberScheme(std::string origin) {
  return [origin = std::move(origin)](TIdCustomHTTP&, const TIdAuthenticationClass*& scheme,
                                      const TIdHeaderList&) {
    if (scheme == nullptr) return;
    StrongerSchemePeers::Instance().Note(origin, scheme->className != "TIdBasicAuthentication");
  };
}

}  // namespace

TRpcCaller::TRpcCaller() = default;

TRpcCaller::~TRpcCaller() = default;

RpcResultPtr TRpcCaller::Execute(const RpcFunctionPtr& function) {
  const bool repeatable = RepeatableMethods.contains(function->GetObjectMethod());
  RpcResultPtr result = Execute(function->GetRequestXML(), repeatable);
  function->Clear();
  return result;
}

RpcResultPtr TRpcCaller::Execute(const std::string& request, bool repeatable) {
  Parse(Post(request, repeatable));
  // Handed over: the parser keeps no reference to it.
  return TakeResult();
}

std::string TRpcCaller::Url() const {
  const auto checkText = [](const std::string& text, const char* what) {
    if (std::any_of(text.begin(), text.end(), ascii::isSpaceOrControlOrDelete)) {
      throw EXmlRpcError(std::string("The ") + what + " holds a blank or a control character: \"" +
                         text + "\"");
    }
  };
  checkText(HostName, "host name");
  checkText(EndPoint, "end point");
  if (!EndPoint.empty() && EndPoint.front() != '/') {
    throw EXmlRpcError("The end point must start with \"/\": \"" + EndPoint + "\"");
  }
  const char* scheme = SSLEnabled ? "https://" : "http://";
  const int defaultPort = SSLEnabled ? 443 : 80;
  std::string url = scheme + TIdURI::HostInUrl(HostName);
  if (HostPort != defaultPort) {
    url += ':';
    url += std::to_string(HostPort);
  }
  url += EndPoint;
  return url;
}

std::string TRpcCaller::Post(const std::string& request, bool repeatable) {
  // The clock runs from here, so that the lookup and the connect count too.
  const TIdDeadline deadline = TIdDeadline::After(CallTimeout > 0 ? CallTimeout : -1);
  const std::string url = Url();
  // The document declares no encoding, which XML reads as UTF-8, and the caller's text is
  // UTF-8: it goes out as it is, unless it is not UTF-8 at all.
  if (const std::size_t valid = utf8::validPrefixLength(request); valid < request.size()) {
    const std::size_t shown = std::min<std::size_t>(valid, 40);
    std::string before = request.substr(valid - shown, shown);
    while (!before.empty() && !utf8::isValid(before)) before.erase(0, 1);
    throw EXmlRpcError("The call is not sent: its text is not valid UTF-8 at byte " +
                       std::to_string(valid) + " of the request, after \"" + before + "\"");
  }
  const std::string& body = request;
  TIdReadMemoryStream source(body.data(), body.size());
  const std::string key = connectionKey();
  TIdCallAbort* const abort = TIdCallAbort::Current();

  for (int attempt = 0;; ++attempt) {
    TIdHTTP& http = client(key);
    setUpExchange(http, body.size());
    http.SetDeadline(deadline);
    // A socket kept from an earlier call belongs to that call's abort until it follows this
    // one; between calls it belongs to none.
    const auto follow = [&http](TIdCallAbort* to) {
      if (TIdIOHandlerSocket* socket = http.Socket()) {
        if (socket->Binding() != nullptr) socket->Binding()->FollowCall(to);
      }
    };
    // The reply body in memory, refusing to grow past a limit so that a server cannot fill
    // the client's memory.
    CappedMemoryStream reply(MaxReplySize);
    try {
      follow(abort);
      http.Post(url, source, reply);
      follow(nullptr);
      http.SetDeadline(TIdDeadline());
      if (!KeepConnection) CloseConnection();
      return StreamToString(reply);
    } catch (const EIdException& failure) {
      // A server that closed a kept connection while it was idle and one that read the
      // request, acted on it and then closed (or crashed) look the same once the request has
      // left. Only a request that never left, or one whose method may run twice, is made
      // again, once, on a new connection, and only when no byte of the reply came.
      const bool lost = connectionLost(failure);
      const bool aborted = abort != nullptr && abort->Aborted();
      const bool retry = attempt == 0 && lost && http.ReusedConnection() && !http.ReplyStarted() &&
                         (!http.RequestSent() || repeatable) && !deadline.Passed() && !aborted;
      if (!retry) {
        // Whoever aborted the call has given up on its outcome already.
        const bool uncertain = !aborted && http.RequestSent() && (lost || timedOut(failure));
        // A call that failed, or was aborted, leaves nothing half used for the next.
        CloseConnection();
        if (uncertain) throw EXmlRpcOutcomeUnknown(url, failure, std::current_exception());
        throw;
      }
      // The TLS handler stays, with the session the new connection may resume.
      http.Disconnect();
    } catch (const StreamCapExceeded& tooLarge) {
      CloseConnection();
      throw EXmlRpcError("The reply from " + url + " is larger than " +
                         std::to_string(tooLarge.Cap()) + " bytes");
    } catch (...) {
      CloseConnection();
      throw;
    }
  }
}

void TRpcCaller::CloseConnection() {
  http_.reset();
  tls_.reset();
  key_.clear();
}

std::string TRpcCaller::connectionKey() const {
  // Fields joined by a byte none of them can hold (the URL and the settings refuse control
  // characters before they are sent anywhere).
  std::string key;
  const auto add = [&key](const std::string& field) {
    key += field;
    key += '\x1f';
  };
  add(SSLEnabled ? "https" : "http");
  add(HostName);
  add(std::to_string(HostPort));
  add(ProxyName);
  add(std::to_string(ProxyPort));
  add(ProxyUserName);
  add(ProxyPassword);
  add(ProxyBasicAuth ? "1" : "0");
  if (SSLEnabled) {
    add(SSLRootCertFile);
    add(SSLCertFile);
    add(SSLKeyFile);
    add(std::to_string(static_cast<int>(SSLVersion)));
    add(SSLVerifyServer ? "1" : "0");
  }
  add(std::to_string(reinterpret_cast<std::uintptr_t>(Intercept)));
  return key;
}

TIdHTTP& TRpcCaller::client(const std::string& key) {
  if (http_ && (!KeepConnection || key != key_)) CloseConnection();
  if (!http_) {
    if (SSLEnabled) {
      tls_ = std::make_unique<TIdSSLIOHandlerSocket>();
      configureTls(*tls_);
    }
    http_ = std::make_unique<TIdHTTP>();
    if (tls_) http_->SetIOHandler(tls_.get());
    key_ = key;
    // The key holds the server and the proxy, so they stay the client's for its life.
    serverOrigin_ = serverOrigin();
    proxyOrigin_ = proxyOrigin();
    http_->OnSelectAuthorization = rememberScheme(serverOrigin_);
    http_->OnSelectProxyAuthorization = rememberScheme(proxyOrigin_);
  }
  return *http_;
}

void TRpcCaller::setUpExchange(TIdHTTP& http, std::size_t bodySize) {
  http.ForgetExchange();
  http.KeepConnection = KeepConnection;
  StrongerSchemePeers& peers = StrongerSchemePeers::Instance();
  if (!ProxyName.empty()) {
    TIdProxyConnectionInfo& proxy = http.ProxyParams();
    if (ProxyBasicAuth) proxy.BasicAuthentication = !peers.Holds(proxyOrigin_);
    proxy.SetProxyServer(ProxyName);
    proxy.SetProxyPort(ProxyPort);
    proxy.ProxyUsername = ProxyUserName;
    proxy.ProxyPassword = ProxyPassword;
  }
  TIdHTTPRequest& headers = http.Request();
  headers.Accept = "*/*";
  headers.ContentType = "text/xml";
  headers.Connection = "Keep-Alive";
  headers.SetContentLength(static_cast<std::int64_t>(bodySize));
  if (BasicAuth) {
    headers.BasicAuthentication = !peers.Holds(serverOrigin_);
    headers.Username = UserName;
    headers.Password = Password;
  }
  http.SetIntercept(Intercept);
  http.ConnectTimeout = ConnectTimeout;
  http.SetReadTimeout(ReadTimeout);
}

std::string TRpcCaller::serverOrigin() const {
  return (SSLEnabled ? "https://" : "http://") + TIdURI::HostInUrl(HostName) + ':' +
         std::to_string(HostPort);
}

std::string TRpcCaller::proxyOrigin() const {
  return "proxy " + TIdURI::HostInUrl(ProxyName) + ':' + std::to_string(ProxyPort);
}

void TRpcCaller::configureTls(TIdSSLIOHandlerSocket& handler) const {
  TIdSSLOptions& options = handler.SSLOptions();
  options.RootCertFile = SSLRootCertFile;
  options.CertFile = SSLCertFile;
  options.KeyFile = SSLKeyFile;
  options.Method = SSLVersion;
  options.VerifyServer = SSLVerifyServer;
}

}  // namespace td
