// The HTTP client reading whatever a server may send, through an in-memory transport: one
// POST with Basic credentials to http://origin.test:8080/rpc, redirects followed. Whatever
// the replies, the call ends with a value or one of the system's exceptions; every cap holds
// (reply head, body, error and skipped bodies, attempts), so even a peer that never stops
// ends the call; every request head is made of CR LF lines only, whatever the replies put
// into redirects and cookies; and the credentials go only to the origin.
//
// Input: an option byte, a byte that chooses the size of the pieces the peer's bytes arrive
// in, then the replies of one connection after another, separated by "@@close@@" (the peer
// closes there). Within a reply, the bytes after "@@forever@@" are sent again and again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "http/http.h"
#include "net/io_handler.h"
#include "platform/ascii.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

constexpr std::string_view kClose = "@@close@@";
constexpr std::string_view kForever = "@@forever@@";
constexpr std::string_view kOrigin = "origin.test:8080";
constexpr std::size_t kPieceSizes[] = {1, 2, 3, 7, 16, 100, 1000, 32768};
// What the caps allow one call to read, with room to spare: far less than this.
constexpr std::size_t kMostBytesServed = 64u << 20;
constexpr std::int64_t kMaxReply = 256 << 10;
// Endless bytes come in large pieces, so that a cap that holds is reached quickly.
constexpr std::size_t kEndlessPiece = 16384;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "oracle: %s\n", what);
  std::abort();
}

// A connection's reply: bytes sent once, then bytes sent for ever (none: the peer closes).
struct Reply {
  std::string once;
  std::string forever;
};

// The peer of every connection the client makes: serves one reply per connection, in
// pieces, and records what the client sends and where the connection went.
class ScriptedPeer : public td::TIdIOHandler {
 public:
  struct Connection {
    std::string target;
    std::string sent;
  };

  ScriptedPeer(std::vector<Reply> replies, std::size_t piece)
      : replies_(std::move(replies)), piece_(piece) {}

  void ConnectTo(const std::string& host, int port, const std::string&, int, int, int,
                 int) override {
    connections.push_back({td::ascii::lowerCase(host) + ":" + std::to_string(port), {}});
    reply_ = connections.size() <= replies_.size() ? &replies_[connections.size() - 1] : nullptr;
    offset_ = 0;
  }
  bool Readable(int) override { return true; }
  std::int64_t Receive(void* buffer, std::size_t length) override {
    if (reply_ == nullptr) return 0;
    std::size_t count = 0;
    if (offset_ < reply_->once.size()) {
      count = std::min({length, piece_, reply_->once.size() - offset_});
      std::memcpy(buffer, reply_->once.data() + offset_, count);
    } else if (!reply_->forever.empty()) {
      auto* out = static_cast<char*>(buffer);
      const std::string& forever = reply_->forever;
      for (count = 0; count < std::min(length, kEndlessPiece);) {
        const std::size_t at = (offset_ + count - reply_->once.size()) % forever.size();
        const std::size_t part =
            std::min(forever.size() - at, std::min(length, kEndlessPiece) - count);
        std::memcpy(out + count, forever.data() + at, part);
        count += part;
      }
    } else {
      return 0;
    }
    offset_ += count;
    served_ += count;
    if (served_ > kMostBytesServed) fail("a cap did not hold: the client read on and on");
    return static_cast<std::int64_t>(count);
  }
  std::int64_t Send(const void* buffer, std::size_t length) override {
    if (connections.empty()) fail("bytes sent before any connection");
    connections.back().sent.append(static_cast<const char*>(buffer), length);
    return static_cast<std::int64_t>(length);
  }

  std::vector<Connection> connections;

 private:
  std::vector<Reply> replies_;
  std::size_t piece_;
  const Reply* reply_ = nullptr;
  std::size_t offset_ = 0;
  std::size_t served_ = 0;
};

std::vector<Reply> splitReplies(std::string_view text) {
  std::vector<Reply> replies;
  while (true) {
    const std::size_t end = text.find(kClose);
    const std::string_view part = text.substr(0, end);
    const std::size_t forever = part.find(kForever);
    replies.push_back(forever == std::string_view::npos
                          ? Reply{std::string(part), {}}
                          : Reply{std::string(part.substr(0, forever)),
                                  std::string(part.substr(forever + kForever.size()))});
    if (end == std::string_view::npos) return replies;
    text.remove_prefix(end + kClose.size());
  }
}

std::string valueOf(std::string_view head, std::string_view name) {
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string_view::npos) {
    at += 2;
    const std::string_view line = head.substr(at, head.find("\r\n", at) - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        td::ascii::equalsIgnoringCase(line.substr(0, colon), name)) {
      return std::string(td::ascii::trim(line.substr(colon + 1)));
    }
  }
  return {};
}

// Where a request goes: the authority of an absolute target (through a proxy), else the
// connection's.
std::string originOf(std::string_view head, const std::string& connectionTarget) {
  const std::string_view requestLine = head.substr(0, head.find("\r\n"));
  const std::size_t space = requestLine.find(' ');
  std::string_view target = requestLine.substr(space + 1);
  target = target.substr(0, target.rfind(' '));
  // The scheme is case-insensitive: "HTTP://origin.test:8080" is the origin too.
  if (!td::ascii::startsWithIgnoringCase(target, "http://")) return connectionTarget;
  target.remove_prefix(7);
  return td::ascii::lowerCase(target.substr(0, target.find('/')));
}

// Every request on the connection: CR LF lines only, and credentials only for the origin.
void checkRequests(const ScriptedPeer::Connection& connection) {
  std::string_view rest = connection.sent;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n\r\n");
    if (end == std::string_view::npos) fail("a request head without its blank line");
    const std::string_view head = rest.substr(0, end + 2);
    for (std::size_t i = 0; i < head.size(); ++i) {
      const char c = head[i];
      if (c == '\0') fail("a NUL in a request head");
      if (c == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) fail("a bare CR");
      if (c == '\n' && (i == 0 || head[i - 1] != '\r')) fail("a bare LF");
    }
    if (head.find("\r\nAuthorization:") != std::string_view::npos &&
        originOf(head, connection.target) != kOrigin) {
      fail("credentials sent to another server");
    }
    rest.remove_prefix(end + 4);
    const auto length = td::ascii::parseDecimal(valueOf(head, "Content-Length"));
    const auto body = static_cast<std::size_t>(std::max<std::int64_t>(length.value_or(0), 0));
    rest.remove_prefix(std::min(body, rest.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t options = data[0];
  const std::size_t piece = kPieceSizes[data[1] % std::size(kPieceSizes)];
  ScriptedPeer peer(
      splitReplies(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2)), piece);
  td::TIdHTTP http;
  http.SetIOHandler(&peer);
  http.HandleRedirects = true;
  http.RedirectMaximum = 6;
  if (options & 1) http.HTTPOptions |= td::hoInProcessAuth;
  if (options & 2) http.HTTPOptions |= td::hoKeepOrigProtocol;
  if (options & 4) {
    http.ProxyParams().SetProxyServer("proxy.test");
    http.ProxyParams().SetProxyPort(3128);
    http.ProxyParams().BasicAuthentication = true;
    http.ProxyParams().ProxyUsername = "pu";
    http.ProxyParams().ProxyPassword = "pp";
  }
  http.Request().BasicAuthentication = true;
  http.Request().Username = "user";
  http.Request().Password = "secret";
  http.Request().ContentType = "text/xml";

  td::StringStream source("<call/>");
  td::CappedMemoryStream response(kMaxReply);
  bool succeeded = false;
  try {
    http.Post("http://origin.test:8080/rpc", source, response);
    succeeded = true;
  } catch (const td::EIdHTTPProtocolException& error) {
    if (error.BodyText().size() > td::TIdCustomHTTP::kMaxBodyTextBytes) {
      fail("an error body text past its cap");
    }
  } catch (const td::Exception&) {
    // Any of the system's own failures is a fine end for a reply like that.
  }

  const td::TIdHTTPResponse& reply = http.Response();
  if (reply.HeaderLines.Count() > td::TIdCustomHTTP::kMaxHeaderLines) fail("too many headers");
  for (const std::string& line : reply.HeaderLines.Lines()) {
    if (line.size() > static_cast<std::size_t>(http.MaxLineLength())) fail("a line past its cap");
  }
  if (response.size() > kMaxReply) fail("a body past its cap");
  // Every attempt is a redirect (at most RedirectMaximum) or an answered challenge (at most
  // AuthRetries + 1 for the server and as many for the proxy).
  const std::size_t mostAttempts =
      static_cast<std::size_t>(http.RedirectMaximum + 2 * (http.AuthRetries + 1) + 1);
  if (peer.connections.size() > mostAttempts) fail("more connections than attempts");
  for (const auto& connection : peer.connections) checkRequests(connection);
  if (succeeded) {
    const int code = reply.StatusCode();
    if (code / 100 != 2 && code / 100 != 3 && reply.Location.empty() && code != 401 &&
        code != 407) {
      fail("a call that succeeded on a status that is no success");
    }
  }
  return 0;
}
