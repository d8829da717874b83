#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/cookie_manager.h"
#include "http/header_info.h"
#include "http/uri.h"
#include "net/tcp_client.h"
#include "net/transport_exception.h"
#include "platform/stream.h"

namespace td {

enum TIdHTTPMethod {
  mdHead = 0,
  mdGet = 1,
  mdPost = 2,
  mdOptions = 3,
  mdTrace = 4,
  mdPut = 5,
  mdConnect = 7
};

enum TIdHTTPProtocolVersion { pv1_0, pv1_1 };

enum TIdHTTPConnectionType { cnDirect = 0, cnDirectTls = 1, cnProxy = 2, cnProxyTunnel = 3 };

enum TIdHTTPOption : unsigned {
  hoInProcessAuth = 1u << 0,
  hoKeepOrigProtocol = 1u << 1,
  hoForceEncodeParams = 1u << 2
};
using TIdHTTPOptions = unsigned;

enum TIdHTTPWhatsNext { nxRetry, nxDone, nxUndefined, nxAuthRetry };

// A reply whose status the engine does not accept: the message is the status line, the reply
// code its number and BodyText the body the server sent with it. A challenge in schemes this
// program does not speak names them after the status line.
class EIdHTTPProtocolException : public EIdProtocolReplyError {
 public:
  EIdHTTPProtocolException(int code, std::string statusLine, std::string body,
                           std::string unspokenSchemes = {});
  const std::string& BodyText() const { return bodyText_; }
  // "NTLM", "Negotiate or NTLM": what the server or proxy asked for instead; empty otherwise.
  const std::string& UnspokenSchemes() const { return unspokenSchemes_; }

 private:
  std::string bodyText_;
  std::string unspokenSchemes_;
};

// The connection ended inside a reply body of announced length.
class EIdHTTPBodyCutShort : public EIdException {
 public:
  using EIdException::EIdException;
};

// A URL without a port whose scheme is neither http nor https.
class EIdUnknownProtocol : public EIdException {
 public:
  EIdUnknownProtocol() : EIdException("") {}
};

class TIdCustomHTTP;

class TIdHTTPRequest : public TIdRequestHeaderInfo {
 public:
  std::string Url;
  TIdHTTPMethod Method = mdGet;
  Stream* SourceStream = nullptr;  // borrowed
  TIdHTTPConnectionType ConnectionKind = cnDirect;
};

class TIdHTTPResponse : public TIdResponseHeaderInfo {
 public:
  explicit TIdHTTPResponse(TIdCustomHTTP& client) : client_(client) {}

  // The number in the status line; -1 when it has none.
  int StatusCode() const;
  // Content-Range means something only in a partial reply.
  bool ContentRangeApplies() const override { return StatusCode() == 206; }
  TIdHTTPProtocolVersion ResponseVersion() const;
  // Whether the connection stays open after this reply, by the client's protocol version
  // and the reply's Connection and Proxy-Connection headers; false once it is closed.
  bool KeepAlive();
  // Whether Connection or Proxy-Connection lists the token, in any letter case.
  bool connectionSays(std::string_view token) const;

  std::string StatusLine;
  Stream* BodyStream = nullptr;  // borrowed

 private:
  TIdCustomHTTP& client_;
};

// One request and its reply.
class TIdHTTPProtocol {
 public:
  explicit TIdHTTPProtocol(TIdCustomHTTP& client) : Response(client) {}

  TIdHTTPRequest Request;
  TIdHTTPResponse Response;
};

using TIdHTTPOnRedirectEvent =
    std::function<void(TIdCustomHTTP& sender, std::string& dest, int& numRedirect, bool& handled,
                       TIdHTTPMethod& method)>;
using TIdOnSelectAuthorization = std::function<void(
    TIdCustomHTTP& sender, const TIdAuthenticationClass*& authClass, const TIdHeaderList& info)>;
using TIdOnAuthorization =
    std::function<void(TIdCustomHTTP& sender, TIdAuthentication& authentication, bool& handled)>;

// An HTTP/1.0 and HTTP/1.1 client over the buffered TCP connection: direct, over TLS,
// through a proxy or through a TLS tunnel in a proxy; fixed-length, chunked and read-until-
// close bodies; redirects and authentication challenges as configured.
class TIdCustomHTTP : public TIdTCPClient {
 public:
  // Limits on what one reply may make the client hold or wait for.
  static constexpr int kMaxHeaderLines = 200;
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  static constexpr int kMaxInterimReplies = 8;
  // What is read of an error's body (for BodyText) and of a body that is skipped (a redirect's
  // page), at most, before the connection is closed instead.
  static constexpr std::size_t kMaxBodyTextBytes = 64 * 1024;
  // The time a skipped body may take in all, and the default of ErrorBodyTimeout.
  static constexpr int kDiscardTimeout = 4000;
  static constexpr int kDefaultErrorBodyTimeout = 5000;
  // A request body up to this size leaves in one write with the head.
  static constexpr std::int64_t kMaxJoinedBodyBytes = 64 * 1024;
  // Kept back from the idle time a server's "Keep-Alive: timeout=N" allows.
  static constexpr int kKeepAliveMarginMs = 1000;

  TIdCustomHTTP();
  ~TIdCustomHTTP() override;

  // Sends the whole source stream as a POST body, on a new connection, and writes the final
  // reply body into the response stream from its position on entry. Unless
  // hoKeepOrigProtocol is set the request says HTTP/1.0. Raises EIdHTTPProtocolException for
  // a status it does not accept (the body then goes to BodyText, never to the response
  // stream), EIdConnClosedGracefully for a reply head that ends before its blank line,
  // EIdCallTimeout naming the server when the connection's deadline passes, and the
  // connection's and the TLS layer's exceptions.
  void Post(const std::string& url, Stream& source, Stream& response);

  TIdHTTPRequest& Request() { return protocol_->Request; }
  // Copies the caller's choices into the owned request.
  void SetRequest(const TIdHTTPRequest& request) { protocol_->Request.Assign(request); }
  TIdHTTPResponse& Response() { return protocol_->Response; }
  TIdProxyConnectionInfo& ProxyParams() { return proxyParams_; }
  TIdCookieManager* CookieManager() const { return cookieManager_; }
  // Borrowed; a store the client made itself is freed.
  void SetCookieManager(TIdCookieManager* manager);
  int RedirectCount() const { return redirectCount_; }
  const TIdURI& CurrentURI() const { return uri_; }

  void SetHost(const std::string& host) override;
  void SetPort(int port) override;

  virtual bool FireAuthorization(TIdHTTPRequest& request, TIdHTTPResponse& response);
  virtual bool FireProxyAuthorization(TIdHTTPRequest& request, TIdHTTPResponse& response);
  virtual bool FireRedirect(std::string& location, TIdHTTPMethod& method, int redirectCount);
  virtual void PerformRequest(TIdHTTPMethod method, const std::string& url, Stream* source,
                              Stream* response);

  // Whether the connection is open or still holds bytes the peer sent before it closed.
  bool ConnectionOpen();
  // For a connection kept from an earlier request: whether it can carry the next one. It must
  // be open with nothing unread, and the server must have sent nothing since (not its close,
  // nor bytes nobody asked for); checked without waiting.
  bool IdleConnectionUsable();
  // Whether the last Post went out on a connection an earlier one had left open.
  bool ReusedConnection() const { return reusedConnection_; }
  // Whether any byte of the last request the last Post wrote has left, and whether any byte
  // has come back since: once the request has left, the server may have acted on it.
  bool RequestSent() const { return requestMarked_ && BytesSent() > requestSentMark_; }
  bool ReplyStarted() const { return requestMarked_ && BytesReceived() > replyMark_; }
  // Forgets what earlier requests left behind (request and reply headers, credentials and
  // their challenges, the proxy settings, cookies the client stored itself, the redirect
  // count) but keeps the connection, so that a request on a kept connection is made exactly
  // as on a new client.
  void ForgetExchange();

  int AuthRetries = 3;
  bool AllowCookies = true;
  bool HandleRedirects = false;
  int RedirectMaximum = 15;
  TIdHTTPProtocolVersion ProtocolVersion = pv1_1;
  TIdHTTPOptions HTTPOptions = hoForceEncodeParams;
  int ConnectTimeout = 0;
  // When set, Post sends on the connection the previous Post left open, if its reply allowed
  // that (HTTP/1.1 without "close" among its Connection tokens, HTTP/1.0 with "keep-alive"
  // and without "close", a body of known length read to its end), its Keep-Alive header
  // allows it (no longer idle than "timeout=N" seconds less kKeepAliveMarginMs, no more
  // requests than the last "max=M" said) and IdleConnectionUsable() holds; and a request over
  // TLS keeps its Connection header, without which a server closes after the reply.
  bool KeepConnection = false;
  // Milliseconds an error's body may take in all (never past the connection's deadline);
  // whatever arrived by then is the BodyText.
  int ErrorBodyTimeout = kDefaultErrorBodyTimeout;
  TIdHTTPOnRedirectEvent OnRedirect;
  TIdOnSelectAuthorization OnSelectAuthorization;
  TIdOnSelectAuthorization OnSelectProxyAuthorization;
  TIdOnAuthorization OnAuthorization;
  TIdOnAuthorization OnProxyAuthorization;

 protected:
  void Notification(TIdBaseComponent* component, TIdOperation operation) override;
  void NotifyDisconnected() override;

 private:
  void prepareRequest(TIdHTTPRequest& request);
  TIdHTTPConnectionType chooseRoute();
  void connectAndSend(TIdHTTPProtocol& protocol);
  void ensureConnection(TIdHTTPResponse& response);
  void openTunnel();
  // uri: the target for cookies and the origin check (none for CONNECT).
  void writeRequest(TIdHTTPRequest& request, TIdURI* uri, bool toProxy);
  void readReplyHead(TIdHTTPResponse& response);
  // A proxy's answer to CONNECT sets no cookies: they would be the proxy's, filed under the
  // origin's name.
  void readHeaderBlock(TIdHTTPResponse& response, bool storeCookies = true);
  TIdHTTPWhatsNext processResponse(TIdHTTPProtocol& protocol);
  void readBody(TIdHTTPResponse& response, Stream* target);
  bool replyKeepsConnection(TIdHTTPResponse& response);
  // 1xx, 204 and 304 replies end with their head.
  static bool hasNoBody(const TIdHTTPResponse& response);
  bool keepAliveAllowsReuse() const;
  // Takes the limits of the reply's Keep-Alive header; the idle time counts from now.
  void noteKeepAlive(const TIdHTTPResponse& response);
  void readExactly(Stream& target, std::int64_t count);
  std::string originOf(const TIdURI& uri) const;
  // Reads a body that is not the answer into sink within windowMs (and the deadline); true
  // when it ended. Otherwise (sink full, time up, connection failed) the connection is closed
  // so that no rest of it is taken for the next reply; only an abort passes on.
  bool readBodyWithin(TIdHTTPResponse& response, Stream& sink, int windowMs);
  void discardBody(TIdHTTPResponse& response);
  [[noreturn]] void raiseReplyError(TIdHTTPResponse& response, std::string unspokenSchemes = {});
  int readChunkSize();
  bool answerChallenge(std::unique_ptr<TIdAuthentication>& authenticator,
                       const TIdHeaderList& challenges, const TIdOnSelectAuthorization& onSelect,
                       const TIdOnAuthorization& onAuthorization, std::string& username,
                       std::string& password, bool& basicAuthentication);
  // Hands a reply that was no challenge to the authenticators it concerns.
  void noteAccepted(TIdHTTPRequest& request, TIdHTTPResponse& response);

  std::unique_ptr<TIdHTTPProtocol> protocol_;
  TIdProxyConnectionInfo proxyParams_;
  TIdURI uri_;
  // The last request target parsed, and its text: a client that calls the same end point
  // again and again does not parse it again for each request.
  std::string parsedTargetText_;
  TIdURI parsedTarget_;
  bool targetParsed_ = false;
  TIdCookieManager* cookieManager_ = nullptr;
  std::unique_ptr<TIdCookieManager> ownedCookieManager_;
  int redirectCount_ = 0;
  // Scheme, host and port the call started with: credentials go to nowhere else.
  std::string origin_;
  // Whether the last reply left the connection fit for another request.
  bool reusable_ = false;
  bool reusedConnection_ = false;
  // Set while the first request of a Post goes out on a kept connection.
  bool reusing_ = false;
  // What the server's Keep-Alive header allows of the kept connection: requests still to
  // come, and how long it may stay idle from idleSince_; no limit when unset.
  std::optional<int> requestsLeft_;
  std::optional<std::chrono::steady_clock::duration> idleLimit_;
  std::chrono::steady_clock::time_point idleSince_;
  // The byte counts when the last request began to go out.
  bool requestMarked_ = false;
  std::int64_t requestSentMark_ = 0;
  std::int64_t replyMark_ = 0;
  // The last challenge was answered with credentials given before the call (a scheme such as
  // Digest that needs the server's nonce): the request goes again inside this call.
  bool answeredUpFront_ = false;
  // The schemes of the last challenge when this program speaks none of them.
  std::string unspokenSchemes_;
};

class TIdHTTP : public TIdCustomHTTP {};

}  // namespace td
