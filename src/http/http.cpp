#include "http/http.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "http/auth_challenge.h"
#include "net/call_abort.h"
#include "net/net_exception.h"
#include "net/protocol_text.h"
#include "net/ssl_io_handler_base.h"
#include "platform/ascii.h"
#include "platform/scope_exit.h"

namespace td {
namespace {

const char* methodWord(TIdHTTPMethod method) {
  switch (method) {
    case mdHead:
      return "HEAD ";
    case mdGet:
      return "GET ";
    case mdPost:
      return "POST ";
    case mdOptions:
      return "OPTIONS ";
    case mdTrace:
      return "TRACE ";
    case mdPut:
      return "PUT ";
    case mdConnect:
      return "CONNECT ";
  }
  return "GET ";
}

// A body of no further use has more than the engine looks at.
class BodyCapReached : public std::exception {};

// Keeps the first `cap` bytes written to it and raises BodyCapReached at any byte beyond: an
// error's body goes to the exception's BodyText, and a body that is skipped is read off the
// connection, without letting a server fill memory or keep the call reading.
class BoundedSink : public Stream {
 public:
  explicit BoundedSink(std::size_t cap) : cap_(cap) {}
  std::size_t read(void*, std::size_t) override { return 0; }
  std::size_t write(const void* buffer, std::size_t count) override {
    const auto start = static_cast<std::size_t>(position_);
    const std::size_t kept = start < cap_ ? std::min(count, cap_ - start) : 0;
    if (kept > 0) {
      if (kept_.size() < start + kept) kept_.resize(start + kept);
      kept_.replace(start, kept, static_cast<const char*>(buffer), kept);
    }
    position_ += static_cast<std::int64_t>(kept);
    size_ = std::max(size_, position_);
    if (kept < count) throw BodyCapReached();
    return count;
  }
  std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
    const std::int64_t base =
        origin == SeekOrigin::Begin ? 0 : (origin == SeekOrigin::Current ? position_ : size_);
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
  }
  std::int64_t size() override { return size_; }
  void setSize(std::int64_t size) override {
    size_ = std::max<std::int64_t>(0, size);
    if (kept_.size() > static_cast<std::size_t>(size_))
      kept_.resize(static_cast<std::size_t>(size_));
    position_ = std::min(position_, size_);
  }
  const std::string& kept() const { return kept_; }

 private:
  std::size_t cap_;
  std::string kept_;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
};

bool isLineBreakOrNul(char c) {
  return c == '\r' || c == '\n' || c == '\0';
}

// Every line of every request head passes here, so eight bytes are tested at once for a byte
// below 0x0E (CR, LF and NUL all are); only a word that holds one is looked at byte by byte.
bool holdsLineBreakOrNul(std::string_view text) {
  constexpr std::uint64_t kBelow = 0x0E0E0E0E0E0E0E0Eull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (((word - kBelow) & ~word & kHigh) == 0) continue;
    for (std::size_t j = i; j < i + 8; ++j) {
      if (isLineBreakOrNul(text[j])) return true;
    }
  }
  for (; i < text.size(); ++i) {
    if (isLineBreakOrNul(text[i])) return true;
  }
  return false;
}

void refuseInjection(std::string_view text, const char* what) {
  if (holdsLineBreakOrNul(text)) {
    throw EIdException(std::string("The ") + what +
                       " holds a line break or a NUL byte and cannot be sent");
  }
}

}  // namespace

int TIdHTTPResponse::StatusCode() const {
  // The first word after the version, read in place: this is asked several times a call.
  const std::string_view line = StatusLine;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return -1;
  const std::string_view rest = ascii::trim(line.substr(space + 1));
  const auto code = ParseDecimal(rest.substr(0, rest.find(' ')));
  if (!code || *code < INT32_MIN || *code > INT32_MAX) return -1;
  return static_cast<int>(*code);
}

TIdHTTPProtocolVersion TIdHTTPResponse::ResponseVersion() const {
  const std::string version = StatusLine.size() >= 8 ? StatusLine.substr(5, 3) : std::string();
  return TextIsSame(version, "1.0") ? pv1_0 : pv1_1;
}

bool TIdHTTPResponse::KeepAlive() {
  if (!client_.ConnectionOpen()) return false;
  if (connectionSays("close")) return false;
  return client_.ProtocolVersion == pv1_1 || connectionSays("keep-alive");
}

bool TIdHTTPResponse::connectionSays(std::string_view token) const {
  return ascii::listHasToken(Connection, token) || ascii::listHasToken(ProxyConnection, token);
}

TIdCustomHTTP::TIdCustomHTTP() : protocol_(std::make_unique<TIdHTTPProtocol>(*this)) {
  TIdCustomHTTP::SetPort(80);
}

TIdCustomHTTP::~TIdCustomHTTP() {
  if (cookieManager_ != nullptr && !ownedCookieManager_) RemoveFreeNotification(cookieManager_);
}

void TIdCustomHTTP::SetHost(const std::string& host) {
  TIdTCPClient::SetHost(host);
  uri_.Host = host;
}

void TIdCustomHTTP::SetPort(int port) {
  TIdTCPClient::SetPort(port);
  uri_.Port = std::to_string(port);
}

void TIdCustomHTTP::SetCookieManager(TIdCookieManager* manager) {
  if (manager == cookieManager_) return;
  if (cookieManager_ != nullptr && !ownedCookieManager_) RemoveFreeNotification(cookieManager_);
  ownedCookieManager_.reset();
  cookieManager_ = manager;
  if (manager != nullptr) FreeNotification(manager);
}

EIdHTTPProtocolException::EIdHTTPProtocolException(int code, std::string statusLine,
                                                   std::string body, std::string unspokenSchemes)
    : EIdProtocolReplyError(code, unspokenSchemes.empty()
                                      ? std::move(statusLine)
                                      : statusLine + ": the " + (code == 407 ? "proxy" : "server") +
                                            " asks for " + unspokenSchemes +
                                            ", which this program does not speak"),
      bodyText_(std::move(body)),
      unspokenSchemes_(std::move(unspokenSchemes)) {}

void TIdCustomHTTP::Notification(TIdBaseComponent* component, TIdOperation operation) {
  TIdTCPClient::Notification(component, operation);
  if (operation == TIdOperation::opRemove && component == cookieManager_ && !ownedCookieManager_) {
    cookieManager_ = nullptr;
  }
}

void TIdCustomHTTP::NotifyDisconnected() {
  TIdTCPClient::NotifyDisconnected();
  // A scheme that has run all its steps is done with this connection.
  auto& server = Request().Authenticator;
  if (server && server->StepCount() == server->StepIndex) server.reset();
  auto& proxy = proxyParams_.Authenticator;
  if (proxy && proxy->StepCount() == proxy->StepIndex) {
    proxyParams_.ProxyUsername.clear();
    proxyParams_.ProxyPassword.clear();
    proxy->Reset();
  }
}

bool TIdCustomHTTP::ConnectionOpen() {
  return IsConnected() || !InputBuffer().Empty();
}

bool TIdCustomHTTP::IdleConnectionUsable() {
  if (!IsConnected() || !InputBuffer().Empty() || IOHandler() == nullptr) return false;
  try {
    // Anything that arrives now (a byte, the close, a failure) means the server is done with
    // the connection. Over TLS this also takes in session tickets, which are no data.
    char probe = 0;
    return IOHandler()->TryReceive(&probe, 1) == TIdIOHandler::kNothingYet;
  } catch (const Exception&) {
    return false;
  }
}

void TIdCustomHTTP::ForgetExchange() {
  protocol_ = std::make_unique<TIdHTTPProtocol>(*this);
  proxyParams_.Clear();
  proxyParams_.BasicAuthentication = false;
  proxyParams_.Authenticator.reset();
  if (ownedCookieManager_) {
    ownedCookieManager_.reset();
    cookieManager_ = nullptr;
  }
  redirectCount_ = 0;
  origin_.clear();
}

bool TIdCustomHTTP::replyKeepsConnection(TIdHTTPResponse& response) {
  if (!IsConnected() || !InputBuffer().Empty()) return false;
  // A body that only the close ends has taken the connection with it; one of known length
  // (or chunks, or none) leaves it at the next reply's start.
  const int code = response.StatusCode();
  // After a final 1xx (101) the connection speaks another protocol.
  if (code / 100 == 1) return false;
  const bool delimited = response.HeaderLines.IndexOfField("Content-Length") >= 0 ||
                         ascii::findIgnoringCase(response.HeaderLines.ValueOf("Transfer-Encoding"),
                                                 "chunked") != std::string_view::npos ||
                         hasNoBody(response);
  if (!delimited) return false;
  if (response.connectionSays("close")) return false;
  // The reply's own version says what the server does: HTTP/1.1 keeps the connection unless
  // it says otherwise, HTTP/1.0 only when it says so.
  return response.ResponseVersion() == pv1_1 || response.connectionSays("keep-alive");
}

bool TIdCustomHTTP::keepAliveAllowsReuse() const {
  if (requestsLeft_ && *requestsLeft_ <= 0) return false;
  return !idleLimit_ || std::chrono::steady_clock::now() - idleSince_ < *idleLimit_;
}

void TIdCustomHTTP::noteKeepAlive(const TIdHTTPResponse& response) {
  idleSince_ = std::chrono::steady_clock::now();
  ascii::forEachListItem(response.HeaderLines.ValueOf("Keep-Alive"), [&](std::string_view item) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view name = ascii::trimBlanks(item.substr(0, equals));
    const auto value =
        ascii::parseDecimal(ascii::trimBlanks(item.substr(equals + 1)), 0, INT32_MAX);
    if (!value) return;
    if (ascii::equalsIgnoringCase(name, "timeout")) {
      // The request must arrive before the server's timer ends: a little time is kept back
      // for the way there.
      idleLimit_ = std::chrono::seconds(*value) - std::chrono::milliseconds(kKeepAliveMarginMs);
    } else if (ascii::equalsIgnoringCase(name, "max")) {
      requestsLeft_ = static_cast<int>(*value);
    }
  });
}

void TIdCustomHTTP::Post(const std::string& url, Stream& source, Stream& response) {
  reusedConnection_ =
      KeepConnection && reusable_ && keepAliveAllowsReuse() && IdleConnectionUsable();
  reusable_ = false;
  requestMarked_ = false;
  if (!reusedConnection_ && IsConnected()) Disconnect();
  if (reusedConnection_) {
    if (requestsLeft_) --*requestsLeft_;
  } else {
    requestsLeft_.reset();
    idleLimit_.reset();
  }
  reusing_ = reusedConnection_;
  ScopeExit done([&] { reusing_ = false; });
  const TIdHTTPProtocolVersion saved = ProtocolVersion;
  ScopeExit restore([&] { ProtocolVersion = saved; });
  if ((HTTPOptions & hoKeepOrigProtocol) == 0) ProtocolVersion = pv1_0;
  PerformRequest(mdPost, url, &source, &response);
  reusable_ = KeepConnection && IsConnected();
  if (reusable_) noteKeepAlive(Response());
}

void TIdCustomHTTP::PerformRequest(TIdHTTPMethod method, const std::string& url, Stream* source,
                                   Stream* response) {
  TIdHTTPRequest& request = Request();
  TIdHTTPResponse& reply = Response();
  const std::int64_t bodyOrigin = response != nullptr ? response->position() : 0;
  origin_.clear();
  request.Url = url;
  request.Method = method;
  request.SourceStream = source;
  reply.BodyStream = response;
  try {
    for (;;) {
      ++redirectCount_;
      prepareRequest(request);
      if (origin_.empty()) origin_ = originOf(uri_);
      connectAndSend(*protocol_);
      readReplyHead(reply);
      for (int interim = 0; reply.StatusCode() / 100 == 1 && reply.StatusCode() != 101; ++interim) {
        if (interim == kMaxInterimReplies) {
          throw EIdException("The server sent more than " + std::to_string(kMaxInterimReplies) +
                             " interim replies to one request");
        }
        readReplyHead(reply);
      }
      const TIdHTTPWhatsNext next = processResponse(*protocol_);
      if (next == nxDone) break;
      if (next == nxUndefined) throw EIdException("Undefined situation");
      if (next == nxRetry) {
        if (response != nullptr) {
          response->setPosition(bodyOrigin);
          response->setSize(bodyOrigin);
        }
      } else {  // nxAuthRetry: the same target again, not counted as an attempt
        --redirectCount_;
        request.Url = url;
      }
    }
  } catch (const EIdCallTimeout& timeout) {
    origin_.clear();
    // The reply stopped somewhere in the middle: nothing of it may be read as the next one.
    Disconnect();
    throw EIdCallTimeout(timeout.LimitMs(), TIdURI::HostInUrl(uri_.Host) + ":" + uri_.Port);
  } catch (...) {
    origin_.clear();
    if (!reply.KeepAlive()) Disconnect();
    throw;
  }
  origin_.clear();
  if (KeepConnection ? !replyKeepsConnection(reply) : !reply.KeepAlive()) Disconnect();
  redirectCount_ = 0;
}

void TIdCustomHTTP::prepareRequest(TIdHTTPRequest& request) {
  if (!targetParsed_ || parsedTargetText_ != request.Url) {
    targetParsed_ = false;
    parsedTarget_ = TIdURI(request.Url);
    parsedTargetText_ = request.Url;
    targetParsed_ = true;
  }
  const TIdURI& target = parsedTarget_;
  if (!target.UserName.empty()) {
    request.Username = target.UserName;
    request.Password = target.Password;
  }
  uri_.UserName = request.Username;
  uri_.Password = request.Password;
  uri_.Path = ResolveRelativePath(uri_.Path, target.Path, '/');
  uri_.FileName = target.FileName;
  uri_.Query = target.Query;
  if (!target.Host.empty()) uri_.Host = target.Host;
  // A relative target keeps the scheme it came from: falling back to "http" would send an
  // https exchange's next request in the clear.
  if (!target.Protocol.empty()) {
    // The scheme is case-insensitive; written in its canonical lower case, a proxy (or
    // anyone comparing origins) reads the absolute target as the same origin.
    uri_.Protocol = ascii::lowerCase(target.Protocol);
  } else if (uri_.Protocol.empty()) {
    uri_.Protocol = "http";
  }
  if (!target.Port.empty()) {
    uri_.Port = target.Port;
  } else if (TextIsSame(target.Protocol, "http")) {
    uri_.Port = "80";
  } else if (TextIsSame(target.Protocol, "https")) {
    uri_.Port = "443";
  } else if (uri_.Port.empty()) {
    throw EIdUnknownProtocol();
  }
  if (!ascii::parsePort(uri_.Port)) {
    throw EIdException("The port \"" + uri_.Port + "\" is not a number from 0 to 65535");
  }

  request.Url = uri_.Path + uri_.FileName + uri_.Query;
  if (request.Method == mdOptions && uri_.FileName == "*") request.Url = "*";
  if ((request.Method == mdOptions || request.Method == mdTrace || request.Method == mdPut) &&
      ProtocolVersion != pv1_1) {
    throw EIdException("This request method is supported in HTTP 1.1");
  }
  if (request.Method == mdPost || request.Method == mdPut) {
    request.SetContentLength(request.SourceStream != nullptr ? request.SourceStream->size() : 0);
  } else {
    request.SetContentLength(-1);
  }
  const std::string host = TIdURI::HostInUrl(uri_.Host);
  request.Host = uri_.Port == "80" ? host : host + ":" + uri_.Port;
}

TIdHTTPConnectionType TIdCustomHTTP::chooseRoute() {
  auto* ssl = dynamic_cast<TIdSSLIOHandlerSocketBase*>(IOHandler());
  const bool https = TextIsSame(uri_.Protocol, "HTTPS");
  if (proxyParams_.ProxyServer().empty()) {
    // -1 for text that is no port, which the connect step refuses.
    const int port = ascii::parsePort(uri_.Port).value_or(-1);
    if (!TextIsSame(Host(), uri_.Host) || Port() != port) {
      if (IsConnected()) Disconnect();
      TIdTCPClient::SetHost(uri_.Host);
      TIdTCPClient::SetPort(port);
    }
    if (https) {
      if (ssl == nullptr) throw EIdIOHandlerPropInvalid();
      ssl->SetTlsHostName(uri_.Host);
      ssl->SetTlsPort(port);
      ssl->SetPassThrough(false);
      return cnDirectTls;
    }
    if (ssl != nullptr) ssl->SetPassThrough(true);
    return cnDirect;
  }

  if (!TextIsSame(Host(), proxyParams_.ProxyServer()) || Port() != proxyParams_.ProxyPort()) {
    if (IsConnected()) Disconnect();
    TIdTCPClient::SetHost(proxyParams_.ProxyServer());
    TIdTCPClient::SetPort(proxyParams_.ProxyPort());
  }
  if (https) {
    // Without a TLS handler the request would cross the tunnel in the clear.
    if (ssl == nullptr) throw EIdIOHandlerPropInvalid();
    // The certificate to check is the origin's, not the proxy's.
    ssl->SetTlsHostName(uri_.Host);
    ssl->SetTlsPort(ascii::parsePort(uri_.Port).value_or(0));
    ssl->SetPassThrough(true);  // the CONNECT exchange itself is plain
    return cnProxyTunnel;
  }
  if (ssl != nullptr) ssl->SetPassThrough(true);
  return cnProxy;
}

void TIdCustomHTTP::connectAndSend(TIdHTTPProtocol& protocol) {
  TIdHTTPRequest& request = protocol.Request;
  const TIdHTTPConnectionType kind = chooseRoute();
  request.ConnectionKind = kind;
  switch (kind) {
    case cnDirect:
      if (ProtocolVersion == pv1_0 && request.Connection.empty()) request.Connection = "keep-alive";
      break;
    case cnProxy:
      request.Url = uri_.FullText();
      if (ProtocolVersion == pv1_0 && request.Connection.empty()) {
        request.ProxyConnection = "keep-alive";
      }
      break;
    case cnDirectTls:
    case cnProxyTunnel:
      if (!KeepConnection) request.Connection.clear();
      break;
  }
  const bool reuse = reusing_ && IsConnected();
  reusing_ = false;
  if (reuse) {
    // The tunnel stands: the route's choice switched its TLS off for a CONNECT that is not
    // needed again.
    if (kind == cnProxyTunnel) {
      if (auto* ssl = dynamic_cast<TIdSSLIOHandlerSocketBase*>(IOHandler())) {
        ssl->SetPassThrough(false);
      }
    }
  } else if (kind == cnProxyTunnel) {
    openTunnel();
  } else {
    ensureConnection(protocol.Response);
  }
  const bool withBody =
      (request.Method == mdPost || request.Method == mdPut) && request.SourceStream != nullptr;
  requestMarked_ = true;
  requestSentMark_ = BytesSent();
  replyMark_ = BytesReceived();
  if (withBody && request.SourceStream->size() <= kMaxJoinedBodyBytes) {
    // Head and body in one write: one system call, one segment, the server woken once.
    StartWriteBuffer();
    try {
      writeRequest(request, &uri_, kind == cnProxy);
      WriteStream(*request.SourceStream, true);
    } catch (...) {
      EmptyWriteBuffer();
      FinishWriteBuffer();
      throw;
    }
    FinishWriteBuffer();
    return;
  }
  // A larger body still goes out in its own writes, but the head leaves with its start, so
  // the server is woken once for the whole request.
  TIdIOHandlerSocket* socket = withBody ? Socket() : nullptr;
  if (socket != nullptr) socket->SetCoalesceWrites(true);
  ScopeExit flush([&] {
    if (socket != nullptr && socket->IsConnected()) socket->SetCoalesceWrites(false);
  });
  writeRequest(request, &uri_, kind == cnProxy);
  if (withBody) WriteStream(*request.SourceStream, true);
}

void TIdCustomHTTP::ensureConnection(TIdHTTPResponse& response) {
  if (!response.KeepAlive()) Disconnect();
  if (IsConnected()) CheckPeerClosed(false);
  if (IsConnected()) return;
  try {
    Connect(ConnectTimeout);
  } catch (const EIdProtocolReplyError&) {
    Disconnect();
    throw;
  }
  // The head and the body go out in separate writes; without this the body would wait for
  // the peer's delayed acknowledgement of the head.
  if (TIdIOHandlerSocket* socket = Socket()) socket->SetUseNagle(false);
}

void TIdCustomHTTP::openTunnel() {
  TIdHTTPProtocol tunnel(*this);
  TIdHTTPRequest& connect = tunnel.Request;
  connect.UserAgent = Request().UserAgent;
  connect.Host = Request().Host;
  connect.SetContentLength(Request().ContentLength());
  connect.Pragma = "no-cache";
  connect.Url = TIdURI::HostInUrl(uri_.Host) + ":" + uri_.Port;
  connect.Method = mdConnect;
  connect.ProxyConnection = "keep-alive";
  MemoryStream body;
  tunnel.Response.BodyStream = &body;
  // Each round answers one proxy challenge; a proxy that keeps asking gets AuthRetries + 1.
  for (int round = 0; round <= AuthRetries; ++round) {
    ensureConnection(tunnel.Response);
    writeRequest(connect, nullptr, true);
    tunnel.Response.StatusLine = ReadLine();
    if (tunnel.Response.StatusLine.empty()) {
      tunnel.Response.StatusLine = "HTTP/1.0 200 OK";
      tunnel.Response.Connection = "close";
    } else {
      readHeaderBlock(tunnel.Response, false);
    }
    const int code = tunnel.Response.StatusCode();
    if (code / 100 == 2) {
      noteAccepted(connect, tunnel.Response);
      if (auto* ssl = dynamic_cast<TIdSSLIOHandlerSocketBase*>(IOHandler())) {
        ssl->SetPassThrough(false);
      }
      return;
    }
    // A proxy that redirects a tunnel is not followed.
    if (code / 100 == 3) raiseReplyError(tunnel.Response);
    processResponse(tunnel);
  }
  raiseReplyError(tunnel.Response);
}

void TIdCustomHTTP::writeRequest(TIdHTTPRequest& request, TIdURI* uri, bool toProxy) {
  refuseInjection(request.Url, "request target");
  refuseInjection(request.Username, "user name");
  refuseInjection(request.Password, "password");
  refuseInjection(proxyParams_.ProxyUsername, "proxy user name");
  refuseInjection(proxyParams_.ProxyPassword, "proxy password");
  // Schemes that sign the request line sign the one about to go out.
  const std::string method = TrimText(methodWord(request.Method));
  if (request.Authenticator) request.Authenticator->SetTarget(method, request.Url);
  if (toProxy && proxyParams_.Authenticator) {
    proxyParams_.Authenticator->SetTarget(method, request.Url);
  }
  request.BuildHeaders();
  // The proxy's credentials are for the proxy: never for an origin, nor inside a tunnel.
  if (toProxy) proxyParams_.AddProxyAuthorization(request.HeaderLines);
  // The server's credentials go only where the call started, not to a redirect target.
  if (uri != nullptr && !origin_.empty() && originOf(*uri) != origin_) {
    request.HeaderLines.SetField("Authorization", "");
  }
  if (uri != nullptr && cookieManager_ != nullptr) {
    // Secure cookies go only where the scheme itself is https.
    const bool tls = TextIsSame(uri->Protocol, "https");
    const std::string cookies = cookieManager_->CookieHeaderFor(*uri, tls);
    if (!cookies.empty()) request.HeaderLines.SetField("Cookie", cookies);
  }
  std::string head = methodWord(request.Method);
  head += request.Url;
  head += ProtocolVersion == pv1_0 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n";
  for (const std::string& line : request.HeaderLines.Lines()) {
    if (line.empty()) continue;
    refuseInjection(line, "header line");
    head += line;
    head += "\r\n";
  }
  head += "\r\n";
  // Queued with the body when the caller collects the whole request.
  if (WriteBuffering()) {
    Write(head);
    return;
  }
  // The whole head leaves in one write.
  StartWriteBuffer();
  try {
    Write(head);
  } catch (...) {
    FinishWriteBuffer();
    throw;
  }
  FinishWriteBuffer();
}

void TIdCustomHTTP::readReplyHead(TIdHTTPResponse& response) {
  response.StatusLine = ReadLine();
  readHeaderBlock(response);
}

void TIdCustomHTTP::readHeaderBlock(TIdHTTPResponse& response, bool storeCookies) {
  response.HeaderLines.Clear();
  std::size_t headBytes = response.StatusLine.size() + 2;
  try {
    for (;;) {
      std::string line = ReadLine();
      if (line.empty()) break;
      headBytes += line.size() + 2;
      if (response.HeaderLines.Count() >= kMaxHeaderLines || headBytes > kMaxHeadBytes) {
        throw EIdException("The reply head from " + Host() + " is longer than " +
                           std::to_string(kMaxHeaderLines) + " header lines or " +
                           std::to_string(kMaxHeadBytes / 1024) + " KiB");
      }
      response.HeaderLines.Add(std::move(line));
    }
  } catch (const EIdConnClosedGracefully&) {
    // A head that ends before its blank line is no reply: its last line may be cut short, and
    // whatever is left of it is no body.
    Disconnect();
    throw;
  }
  response.ParseHeaders();
  if (response.HeaderLines.IndexOfField("Content-Length") >= 0 && response.ContentLength() < 0) {
    throw EIdException("The reply's Content-Length \"" +
                       response.HeaderLines.ValueOf("Content-Length") + "\" is not a length");
  }

  if (cookieManager_ == nullptr && AllowCookies) {
    ownedCookieManager_ = std::make_unique<TIdCookieManager>();
    cookieManager_ = ownedCookieManager_.get();
  }
  if (cookieManager_ != nullptr && storeCookies) {
    std::vector<std::string> values;
    response.HeaderLines.ExtractAll("Set-cookie", values);
    for (const auto& value : values) cookieManager_->StoreCookie(value, uri_.Host);
    values.clear();
    response.HeaderLines.ExtractAll("Set-cookie2", values);
    for (const auto& value : values) cookieManager_->StoreCookie2(value, uri_.Host);
  }
}

TIdHTTPWhatsNext TIdCustomHTTP::processResponse(TIdHTTPProtocol& protocol) {
  TIdHTTPRequest& request = protocol.Request;
  TIdHTTPResponse& response = protocol.Response;
  const int code = response.StatusCode();
  const int digit = code / 100;

  if ((digit == 3 && code != 304) || !response.Location.empty()) {
    std::string location = response.Location;
    TIdHTTPMethod method = request.Method;
    TIdHTTPWhatsNext next;
    const bool follow = HandleRedirects && redirectCount_ < RedirectMaximum;
    if (!FireRedirect(location, method, redirectCount_)) raiseReplyError(response);
    if (follow) {
      next = nxRetry;
      request.Url = location;
      request.Method = method;
    } else {
      next = nxDone;
      response.Location = location;
    }
    if (ConnectionOpen()) discardBody(response);
    return next;
  }

  answeredUpFront_ = false;
  unspokenSchemes_.clear();
  noteAccepted(request, response);
  bool challengeAccepted = false;
  if (digit != 2) {
    if (code == 401) {
      auto& authenticator = request.Authenticator;
      const int attempts = authenticator ? authenticator->Attempts : 0;
      if (attempts >= AuthRetries || !FireAuthorization(request, response)) {
        if (authenticator) authenticator->Reset();
        raiseReplyError(response, unspokenSchemes_);
      }
      challengeAccepted = true;
    } else if (code == 407) {
      auto& authenticator = proxyParams_.Authenticator;
      const int attempts = authenticator ? authenticator->Attempts : 0;
      if (attempts >= AuthRetries || !FireProxyAuthorization(request, response)) {
        if (authenticator) {
          authenticator->Reset();
          proxyParams_.ProxyUsername.clear();
          proxyParams_.ProxyPassword.clear();
        }
        raiseReplyError(response, unspokenSchemes_);
      }
      challengeAccepted = true;
    } else {
      raiseReplyError(response);
    }
  }

  if (!ConnectionOpen()) return challengeAccepted ? nxRetry : nxUndefined;
  if (challengeAccepted && ((HTTPOptions & hoInProcessAuth) != 0 || answeredUpFront_)) {
    discardBody(response);
    return nxAuthRetry;
  }
  readBody(response, response.BodyStream);
  return nxDone;
}

bool TIdCustomHTTP::readBodyWithin(TIdHTTPResponse& response, Stream& sink, int windowMs) {
  const TIdDeadline callDeadline = Deadline();
  ScopeExit restore([&] { SetDeadline(callDeadline); });
  SetDeadline(callDeadline.Earlier(TIdDeadline::After(std::max(windowMs, 0))));
  try {
    readBody(response, &sink);
    return true;
  } catch (const EIdCallAborted&) {
    throw;
  } catch (const BodyCapReached&) {
  } catch (const Exception&) {
    // Out of time, cut short, reset: what arrived is all there is of it.
  }
  Disconnect();
  return false;
}

void TIdCustomHTTP::discardBody(TIdHTTPResponse& response) {
  // A failure to skip the body only ends the connection's reuse.
  BoundedSink unused(kMaxBodyTextBytes);
  readBodyWithin(response, unused, kDiscardTimeout);
}

void TIdCustomHTTP::raiseReplyError(TIdHTTPResponse& response, std::string unspokenSchemes) {
  BoundedSink body(kMaxBodyTextBytes);
  readBodyWithin(response, body, ErrorBodyTimeout);
  // What follows a 101 is another protocol, never a reply.
  if (response.StatusCode() / 100 == 1) Disconnect();
  throw EIdHTTPProtocolException(response.StatusCode(), response.StatusLine, body.kept(),
                                 std::move(unspokenSchemes));
}

bool TIdCustomHTTP::hasNoBody(const TIdHTTPResponse& response) {
  const int code = response.StatusCode();
  return code / 100 == 1 || code == 204 || code == 304;
}

void TIdCustomHTTP::readBody(TIdHTTPResponse& response, Stream* target) {
  // Whatever their headers announce, these replies end with their head.
  if (target == nullptr || hasNoBody(response)) return;
  if (response.ContentLength() >= 1) {
    readExactly(*target, response.ContentLength());
    return;
  }
  // Transfer codings are named without regard to letter case; "Chunked" is chunked too.
  if (ascii::findIgnoringCase(response.HeaderLines.ValueOf("Transfer-Encoding"), "chunked") !=
      std::string_view::npos) {
    ReportStatus(TIdStatus::stText, "Chunk Started");
    for (int size = readChunkSize(); size > 0; size = readChunkSize()) {
      readExactly(*target, size);
      ReadLine();  // the CR LF after the chunk's data
    }
    ReadLine();
    return;
  }
  if (response.HeaderLines.IndexOfField("Content-Length") < 0) {
    // Only the end of the stream ends this body, so over TLS it has to be the peer's
    // close_notify: a bare end of stream may be an attacker cutting the body short.
    auto* tls = dynamic_cast<TIdSSLIOHandlerSocketBase*>(IOHandler());
    const bool required = tls != nullptr && tls->CloseNotifyRequired();
    if (tls != nullptr) tls->SetCloseNotifyRequired(true);
    ScopeExit restore([&] {
      if (tls != nullptr) tls->SetCloseNotifyRequired(required);
    });
    ReadStream(*target, -1, true);
  }
}

void TIdCustomHTTP::readExactly(Stream& target, std::int64_t count) {
  const std::int64_t start = target.position();
  try {
    ReadStream(target, count, false);
  } catch (const EIdConnClosedGracefully&) {
    // A body cut short is no complete reply.
    throw EIdHTTPBodyCutShort("The connection closed after " +
                              std::to_string(target.position() - start) + " of " +
                              std::to_string(count) + " bytes of the reply body");
  }
}

int TIdCustomHTTP::readChunkSize() {
  const std::string line = ReadLine();
  // Extensions follow a ";"; some servers pad the size with blanks.
  const std::string size = line.substr(0, line.find_first_of("; \t"));
  std::uint64_t value = 0;
  const char* end = size.data() + size.size();
  const auto [ptr, error] = std::from_chars(size.data(), end, value, 16);
  if (size.empty() || error != std::errc() || ptr != end || value > INT32_MAX) {
    throw EIdException("The chunk size line \"" + line + "\" holds no valid size");
  }
  return static_cast<int>(value);
}

std::string TIdCustomHTTP::originOf(const TIdURI& uri) const {
  return LowerCase(uri.Protocol) + "://" + LowerCase(uri.Host) + ":" + uri.Port;
}

bool TIdCustomHTTP::FireRedirect(std::string& location, TIdHTTPMethod& method, int redirectCount) {
  bool handled = HandleRedirects;
  int count = redirectCount;
  if (OnRedirect) OnRedirect(*this, location, count, handled, method);
  return handled;
}

bool TIdCustomHTTP::FireAuthorization(TIdHTTPRequest& request, TIdHTTPResponse& response) {
  return answerChallenge(request.Authenticator, response.WWWAuthenticate, OnSelectAuthorization,
                         OnAuthorization, request.Username, request.Password,
                         request.BasicAuthentication);
}

bool TIdCustomHTTP::FireProxyAuthorization(TIdHTTPRequest&, TIdHTTPResponse& response) {
  return answerChallenge(proxyParams_.Authenticator, response.ProxyAuthenticate,
                         OnSelectProxyAuthorization, OnProxyAuthorization,
                         proxyParams_.ProxyUsername, proxyParams_.ProxyPassword,
                         proxyParams_.BasicAuthentication);
}

void TIdCustomHTTP::noteAccepted(TIdHTTPRequest& request, TIdHTTPResponse& response) {
  const int code = response.StatusCode();
  if (code != 401 && request.Authenticator) {
    request.Authenticator->NoteAccepted(response.HeaderLines.ValueOf("Authentication-Info"));
  }
  if (code != 407 && proxyParams_.Authenticator) {
    proxyParams_.Authenticator->NoteAccepted(
        response.HeaderLines.ValueOf("Proxy-Authentication-Info"));
  }
}

bool TIdCustomHTTP::answerChallenge(std::unique_ptr<TIdAuthentication>& authenticator,
                                    const TIdHeaderList& challenges,
                                    const TIdOnSelectAuthorization& onSelect,
                                    const TIdOnAuthorization& onAuthorization,
                                    std::string& username, std::string& password,
                                    bool& basicAuthentication) {
  // The strongest scheme this program speaks among all the challenges, wherever they stand.
  const TIdAuthenticationClass* scheme = nullptr;
  int bestStrength = 0;
  std::vector<std::string> unspoken;
  for (const TIdChallenge& challenge : ParseChallenges(challenges)) {
    const TIdAuthenticationClass* candidate = FindAuthScheme(challenge.scheme);
    const int strength = candidate == nullptr  ? 0
                         : candidate->strength ? candidate->strength(challenge)
                                               : 1;
    if (strength > bestStrength) {
      scheme = candidate;
      bestStrength = strength;
    }
    if (strength > 0) continue;
    // A scheme spoken in a form that is not (another algorithm) is named with that form.
    std::string name = challenge.scheme;
    if (candidate != nullptr && challenge.HasParam("algorithm")) {
      name += " " + challenge.Param("algorithm");
    }
    if (std::find(unspoken.begin(), unspoken.end(), name) == unspoken.end()) {
      unspoken.push_back(std::move(name));
    }
  }
  if (scheme == nullptr) {
    for (std::size_t i = 0; i < unspoken.size(); ++i) {
      if (i > 0) unspokenSchemes_ += i + 1 == unspoken.size() ? " or " : ", ";
      unspokenSchemes_ += unspoken[i];
    }
  }
  // Nothing answers for the credentials yet when none were sent before this challenge.
  const bool credentialsSent = authenticator != nullptr;
  // A preemptive Basic authenticator gives way when the server asks for a stronger scheme.
  if (!authenticator || (scheme != nullptr && scheme->className != authenticator->ClassName())) {
    if (scheme == nullptr) return false;
    if (onSelect) onSelect(*this, scheme, challenges);
    if (scheme == nullptr) return false;
    // The count goes on: a server that alternates between schemes cannot hold the call.
    const int attempts = authenticator ? authenticator->Attempts : 0;
    authenticator = scheme->create();
    authenticator->Attempts = attempts;
  }
  // Credentials given before the call answer a scheme that needs the server's challenge
  // inside the call, and Basic when they were not sent before it: the server refused the
  // request without running it. A Basic refusal of credentials already sent stays final,
  // since the same user name and password would be sent again.
  answeredUpFront_ = !username.empty() && (authenticator->NeedsChallenge() || !credentialsSent) &&
                     (HTTPOptions & hoInProcessAuth) == 0;
  if (!onAuthorization && (HTTPOptions & hoInProcessAuth) == 0 && !answeredUpFront_) return false;
  authenticator->SetUsername(username);
  authenticator->SetPassword(password);
  authenticator->SetChallenges(challenges);
  // Each step counts as an attempt; a handler that keeps answering without credentials
  // cannot hold the call here for ever.
  while (authenticator->Attempts <= AuthRetries) {
    switch (authenticator->Advance()) {
      case awDoRequest:
        return true;
      case awFail:
        return false;
      case awAskProgram: {
        if (!onAuthorization) return false;
        authenticator->SetUsername(username);
        authenticator->SetPassword(password);
        bool handled = false;
        onAuthorization(*this, *authenticator, handled);
        if (!handled) return false;
        basicAuthentication = true;
        username = authenticator->Username();
        password = authenticator->Password();
        break;
      }
    }
  }
  return false;
}

}  // namespace td
