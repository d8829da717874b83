/*
 * End-to-end tests of TIdHTTP::Post against LoopbackServer, which plays one Script per accepted
 * connection: it waits for the expected bytes, sends the scripted reply, and records what each
 * connection received. The HttpPost fixture sets up a client before each test; post() sends a body
 * and returns what reached the response stream. statusOf() turns an EIdHTTPProtocolException into
 * its reply code and keeps the error's body text and message. The cases check exact request bytes
 * when sent directly, through a proxy and through a CONNECT tunnel, along with reply framing,
 * error replies, redirects, authentication challenges, connection reuse, deadlines and refused
 * input.
 */
#include "http/http.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/base64.h"
#include "net/deadline.h"
#include "net/net_exception.h"
#include "support/loopback_server.h"
#include "tls/ssl_io_handler.h"

namespace td {
namespace {

using test::LoopbackServer;
using Script = LoopbackServer::Script;
using Ending = LoopbackServer::Ending;

// The User-Agent line the client sends when no test sets its own; the exact-byte expectations
// splice it in.
const std::string kUserAgent = "User-Agent: Mozilla/3.0 (compatible; Maro Library)\r\n";

std::string basic(const std::string& credentials) {
  // Builds the Basic scheme's header value: "Basic " followed by the credentials encoded on one
  // line, such as "user:pass".
  return "Basic " + MimeEncodeStringNoCRLF(credentials);
}

// The settings the XML-RPC caller gives every request.
void configureLikeTheCaller(TIdHTTP& http) {
  http.SetReadTimeout(5000);
  http.Request().Accept = "*/*";
  http.Request().ContentType = "text/xml";
  http.Request().Connection = "Keep-Alive";
}

std::string reply(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n" + body;
}

std::string ok(const std::string& body) {
  return reply("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

class HttpPost : public testing::Test {
 protected:
  // Posts body to url and returns what arrived in the response stream.
  std::string post(const std::string& url, const std::string& body = "<call/>") {
    StringStream source(body);
    StringStream response;
    // The body's length, not any earlier SetContentLength, decides the Content-Length the server
    // sees.
    http_.Post(url, source, response);
    return response.dataString();
  }
  std::string url(const LoopbackServer& server, const std::string& path = "/x") const {
    // The default path "/x" is the one the expected request lines name, for example "POST /x
    // HTTP/1.0".
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
  // Returns 0 when the action finishes, or the reply code of an EIdHTTPProtocolException, after
  // keeping its body text and message for the checks that follow; the garbage status line in a
  // later test gives -1. Any other exception passes through.
  int statusOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const EIdHTTPProtocolException& error) {
      body_ = error.BodyText();
      message_ = error.what();
      return error.ReplyErrorCode();
    }
    return 0;
  }

  TIdHTTP http_;
  std::string body_;
  std::string message_;

  // Runs before each test, so every test starts from the caller's Accept, Content-Type, Connection
  // and read timeout.
  void SetUp() override { configureLikeTheCaller(http_); }
};

TEST_F(HttpPost, DirectRequestOnTheWire) {
  // The server sends its reply only after all 100 body bytes have arrived, so a short body would
  // stall the exchange.
  LoopbackServer server(Script().expect(std::string(100, 'b')).send(ok("hello")));
  http_.Request().BasicAuthentication = true;
  http_.Request().Username = "user";
  http_.Request().Password = "pass";
  http_.Request().SetContentLength(7);  // replaced by the body's size
  EXPECT_EQ(post(url(server), std::string(100, 'b')), "hello");
  const std::string port = std::to_string(server.port());
  // The request line says HTTP/1.0, and Host carries the port because it is not 80. Headers follow
  // a fixed order, with Authorization last.
  EXPECT_EQ(server.received(),
            "POST /x HTTP/1.0\r\n"
            "Connection: Keep-Alive\r\n"
            "Content-Type: text/xml\r\n"
            "Content-Length: 100\r\n"
            "Host: 127.0.0.1:" +
                port +
                "\r\n"
                "Accept: */*\r\n" +
                kUserAgent + "Authorization: " + basic("user:pass") +
                "\r\n"
                "\r\n" +
                std::string(100, 'b'));
  EXPECT_EQ(http_.ProtocolVersion, pv1_1);  // only the request said 1.0
  EXPECT_EQ(http_.Response().StatusCode(), 200);
}

TEST_F(HttpPost, ProxyRequestByteForByte) {
  LoopbackServer proxy(Script().expect(std::string(100, 'b')).send(ok("via proxy")));
  http_.ProxyParams().SetProxyServer("127.0.0.1");
  http_.ProxyParams().SetProxyPort(proxy.port());
  http_.ProxyParams().BasicAuthentication = true;
  http_.ProxyParams().ProxyUsername = "pu";
  http_.ProxyParams().ProxyPassword = "pp";
  http_.Request().BasicAuthentication = true;
  http_.Request().Username = "user";
  http_.Request().Password = "pass";
  EXPECT_EQ(post("http://example.org/x", std::string(100, 'b')), "via proxy");
  // Through a proxy, the request line carries the absolute target with an explicit ":80", while
  // Host leaves out the default port. Proxy-Authorization comes right after the origin's
  // Authorization.
  EXPECT_EQ(proxy.received(),
            "POST http://example.org:80/x HTTP/1.0\r\n"
            "Connection: Keep-Alive\r\n"
            "Content-Type: text/xml\r\n"
            "Content-Length: 100\r\n"
            "Host: example.org\r\n"
            "Accept: */*\r\n" +
                kUserAgent + "Authorization: " + basic("user:pass") +
                "\r\n"
                "Proxy-Authorization: " +
                basic("pu:pp") +
                "\r\n"
                "\r\n" +
                std::string(100, 'b'));
}

// The scheme's case carries no meaning: the absolute target a proxy reads is written in lower
// case, and a redirect to the same origin in another case keeps the credentials.
TEST_F(HttpPost, ProxyTargetsCarryTheSchemeInLowerCase) {
  http_.HandleRedirects = true;
  // The first proxy connection gets a 302 with "Connection: close", so the redirected request must
  // arrive on a second connection.
  LoopbackServer proxy(std::vector<Script>{
      Script().expect("<call/>").send(reply(
          "302 Found",
          "Location: httP://origin.test:8080/back\r\nConnection: close\r\nContent-Length: 0\r\n",
          "")),
      Script().expect("<call/>").send(ok("back")),
  });
  http_.ProxyParams().SetProxyServer("127.0.0.1");
  http_.ProxyParams().SetProxyPort(proxy.port());
  http_.Request().BasicAuthentication = true;
  http_.Request().Username = "user";
  http_.Request().Password = "pass";
  // The scheme is given as "HTTP" and the redirect names "httP"; both expected request lines use
  // "http".
  EXPECT_EQ(post("HTTP://origin.test:8080/rpc"), "back");
  const std::string credentials = "\r\nAuthorization: " + basic("user:pass") + "\r\n";
  for (const auto& [connection, requestLine] :
       {std::pair{0, "POST http://origin.test:8080/rpc HTTP/1.0\r\n"},
        std::pair{1, "POST http://origin.test:8080/back HTTP/1.0\r\n"}}) {
    const std::string sent = proxy.received(connection);
    EXPECT_EQ(sent.rfind(requestLine, 0), 0u) << sent;
    // The Authorization header is present on both connections, so the case change did not count as
    // a new origin.
    EXPECT_NE(sent.find(credentials), std::string::npos) << sent;
  }
}

// The authority ends at "/", "?" or "#", and what follows "#" stays with the client.
TEST_F(HttpPost, QueryAndFragmentRightAfterTheHost) {
  // "?x=1#f" gives "/?x=1" (empty path becomes "/" and the fragment is dropped); "#f?x=1" gives
  // "/" because the "?" lies inside the fragment; "/a#b=c" gives "/a".
  const struct {
    const char* rest;
    const char* requestLine;
  } cases[] = {
      {"?x=1#f", "POST /?x=1 HTTP/1.0\r\n"},
      {"#f?x=1", "POST / HTTP/1.0\r\n"},
      {"/a#b=c", "POST /a HTTP/1.0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rest);
    LoopbackServer server(Script().expect("<call/>").send(ok("fine")));
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(post("http://127.0.0.1:" + port + c.rest), "fine");
    const std::string sent = server.received();
    EXPECT_EQ(sent.rfind(c.requestLine, 0), 0u) << sent;
    // Host is exactly the address and port, so nothing after "?" or "#" leaked into the authority.
    EXPECT_NE(sent.find("\r\nHost: 127.0.0.1:" + port + "\r\n"), std::string::npos) << sent;
  }
}

// An IPv6 address in brackets: the connection goes to the address, the Host header and a
// proxy's request line carry it in brackets.
TEST_F(HttpPost, IPv6HostInBrackets) {
  if (!test::ipv6LoopbackAvailable()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  {
    LoopbackServer server(Script().expect("<call/>").send(ok("over IPv6")), test::Loopback::IPv6);
    const std::string port = std::to_string(server.port());
    // The query "a" is kept and the fragment "f" is dropped, while the connection goes to ::1.
    EXPECT_EQ(post("http://[::1]:" + port + "/RPC2?a#f"), "over IPv6");
    const std::string sent = server.received();
    EXPECT_EQ(sent.rfind("POST /RPC2?a HTTP/1.0\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("\r\nHost: [::1]:" + port + "\r\n"), std::string::npos) << sent;
  }
  LoopbackServer proxy(Script().expect("<call/>").send(ok("via proxy")), test::Loopback::IPv6);
  // The proxy address is given without brackets; only the origin written into the request carries
  // them.
  http_.ProxyParams().SetProxyServer("::1");
  http_.ProxyParams().SetProxyPort(proxy.port());
  // The origin address is only written into the request line and Host; the bytes go to the IPv6
  // proxy.
  EXPECT_EQ(post("http://[2001:db8::5]:8080/x"), "via proxy");
  const std::string sent = proxy.received();
  EXPECT_EQ(sent.rfind("POST http://[2001:db8::5]:8080/x HTTP/1.0\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("\r\nHost: [2001:db8::5]:8080\r\n"), std::string::npos) << sent;
}

// Stands in for the TLS handler: records the PassThrough switches and leaves bytes plain.
class RecordingTlsHandler : public TIdSSLIOHandlerSocket {
 public:
  void SetPassThrough(bool passThrough) override {
    // Records the switch, then lets the base class apply it so the handler's own state follows.
    switches.push_back(passThrough);
    TIdSSLIOHandlerSocket::SetPassThrough(passThrough);
  }
  std::vector<bool> switches;
  int handshakes = 0;

 protected:
  // Counts handshakes without performing one, so the loopback server reads the tunnelled request
  // in plain bytes.
  void StartSSL() override { ++handshakes; }
};

TEST_F(HttpPost, TunnelThroughAProxyForHttps) {
  // Both replies go once the CONNECT head is in; the second waits in the client's buffer.
  LoopbackServer proxy(Script()
                           .expect("\r\n\r\n")
                           .send("HTTP/1.0 200 Connection established\r\n\r\n" + ok("secret")));
  RecordingTlsHandler tls;
  http_.SetIOHandler(&tls);
  http_.ProxyParams().SetProxyServer("127.0.0.1");
  http_.ProxyParams().SetProxyPort(proxy.port());
  http_.ProxyParams().BasicAuthentication = true;
  http_.ProxyParams().ProxyUsername = "pu";
  // basic("pu:") shows an empty password still leaves the colon after the name.
  EXPECT_EQ(post("https://example.org/x", std::string(100, 'b')), "secret");
  const std::string proxyAuthorization = "Proxy-Authorization: " + basic("pu:") + "\r\n";
  EXPECT_EQ(proxy.received(),
            "CONNECT example.org:443 HTTP/1.0\r\n"
            "Content-Length: 100\r\n"
            "Pragma: no-cache\r\n"
            "Proxy-Connection: keep-alive\r\n"
            "Host: example.org:443\r\n"
            "Accept: text/html, */*\r\n" +
                kUserAgent + proxyAuthorization +
                "\r\n"
                "POST /x HTTP/1.0\r\n"
                "Content-Type: text/xml\r\n"
                "Content-Length: 100\r\n"
                "Host: example.org:443\r\n"
                "Accept: */*\r\n" +
                kUserAgent +  // no proxy credentials inside
                "\r\n" + std::string(100, 'b'));
  // Plain for the CONNECT exchange, then TLS inside the tunnel, started once, for the origin.
  EXPECT_EQ(tls.switches, (std::vector<bool>{true, false}));
  // PassThrough stays on for the CONNECT exchange, is turned off once the tunnel stands, and one
  // handshake follows.
  EXPECT_EQ(tls.handshakes, 1);
  // The TLS peer name and port are the origin's, not the proxy's.
  EXPECT_EQ(tls.TlsHostName() + ":" + std::to_string(tls.TlsPort()), "example.org:443");
  // Detaches the local handler, which is destroyed at the end of this test body while http_ lives
  // on in the fixture.
  http_.SetIOHandler(nullptr);
}

TEST_F(HttpPost, TunnelThroughADigestProxy) {
  // The 407 answers the first CONNECT; the Digest answer must come as a second CONNECT on a new
  // connection.
  LoopbackServer proxy(std::vector<Script>{
      Script()
          .expect("\r\n\r\n")
          .send(reply(
              "407 Proxy Authentication Required",
              "Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\", qop=auth, algorithm=SHA-256\r\n"
              "Content-Length: 0\r\n",
              "")),
      Script()
          .expect("\r\n\r\n")
          .send("HTTP/1.0 200 Connection established\r\n\r\n" + ok("secret"))});
  RecordingTlsHandler tls;
  http_.SetIOHandler(&tls);
  http_.ProxyParams().SetProxyServer("127.0.0.1");
  http_.ProxyParams().SetProxyPort(proxy.port());
  http_.ProxyParams().ProxyUsername = "pu";
  http_.ProxyParams().ProxyPassword = "pp";
  EXPECT_EQ(post("https://example.org/x"), "secret");
  ASSERT_EQ(proxy.acceptedCount(), 2u);
  const std::string sent = proxy.received(1);
  const std::size_t inside = sent.find("POST /x");
  ASSERT_NE(inside, std::string::npos);
  EXPECT_EQ(sent.rfind("CONNECT example.org:443 HTTP/1.0\r\n", 0), 0u);
  // The Digest uri is the CONNECT target "example.org:443", and the algorithm is the one the
  // challenge named.
  EXPECT_NE(sent.find("Proxy-Authorization: Digest username=\"pu\", realm=\"p\", "
                      "uri=\"example.org:443\", algorithm=SHA-256"),
            std::string::npos);
  // The proxy's credentials do not appear after the start of the tunnelled POST.
  EXPECT_EQ(sent.find("Proxy-Authorization", inside), std::string::npos);
  http_.SetIOHandler(nullptr);
}

TEST_F(HttpPost, TunnelToAnIPv6Origin) {
  LoopbackServer proxy(Script()
                           .expect("\r\n\r\n")
                           .send("HTTP/1.0 200 Connection established\r\n\r\n" + ok("secret")));
  RecordingTlsHandler tls;
  http_.SetIOHandler(&tls);
  http_.ProxyParams().SetProxyServer("127.0.0.1");
  http_.ProxyParams().SetProxyPort(proxy.port());
  EXPECT_EQ(post("https://[2001:db8::5]/x"), "secret");
  const std::string sent = proxy.received();
  // The IPv6 origin appears in brackets with port 443, in both the CONNECT line and Host.
  EXPECT_EQ(sent.rfind("CONNECT [2001:db8::5]:443 HTTP/1.0\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("\r\nHost: [2001:db8::5]:443\r\n"), std::string::npos) << sent;
  http_.SetIOHandler(nullptr);
}

// Records what the engine hands to the cookie store.
class RecordingCookies : public TIdCookieManager {
 public:
  // Keeps each cookie text together with the host it was stored for, so the test can see which
  // reply a cookie came from.
  void StoreCookie(const std::string& text, const std::string& host) override {
    stored.push_back(host + " " + text);
  }
  std::vector<std::string> stored;
};

TEST_F(HttpPost, CookiesOfATunnelsProxyAreIgnored) {
  LoopbackServer proxy(
      Script()
          .expect("\r\n\r\n")
          .send("HTTP/1.0 200 Connection established\r\nSet-cookie: proxy=1\r\n\r\n" +
                reply("200 OK", "Set-cookie: origin=2\r\nContent-Length: 2\r\n", "ok")));
  RecordingTlsHandler tls;
  RecordingCookies cookies;
  http_.SetIOHandler(&tls);
  http_.SetCookieManager(&cookies);
  http_.ProxyParams().SetProxyServer("127.0.0.1");
  http_.ProxyParams().SetProxyPort(proxy.port());
  EXPECT_EQ(post("https://example.org/x"), "ok");
  // Only the origin's cookie is stored, under the origin host.
  EXPECT_EQ(cookies.stored, (std::vector<std::string>{"example.org origin=2"}));
  http_.SetIOHandler(nullptr);
  http_.SetCookieManager(nullptr);
}

TEST_F(HttpPost, HttpsNeedsATlsHandler) {
  // Without a TLS-capable handler, https fails with this error both for a direct target and for
  // one behind a proxy.
  EXPECT_THROW(post("https://127.0.0.1:1/x"), EIdIOHandlerPropInvalid);
  http_.ProxyParams().SetProxyServer("127.0.0.1");
  http_.ProxyParams().SetProxyPort(1);
  EXPECT_THROW(post("https://example.org/x"), EIdIOHandlerPropInvalid);
}

TEST_F(HttpPost, StatusLinesAndBodies) {
  struct Case {
    const char* name;
    std::string reply;
    std::string body;
  };
  const Case cases[] = {
      {"no reason text", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", "ok"},
      {"continue first", "HTTP/1.1 100 Continue\r\n\r\n" + ok("after"), "after"},
      {"chunked",
       reply("200 OK", "Transfer-Encoding: chunked\r\n",
             "5\r\nhello\r\n1a ext\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"),
       "helloabcdefghijklmnopqrstuvwxyz"},
      {"upper-case Chunked",
       reply("200 OK", "Transfer-Encoding: Chunked\r\n", "3\r\nabc\r\n0\r\n\r\n"), "abc"},
      {"chunk extensions after a semicolon",
       reply("200 OK", "Transfer-Encoding: chunked\r\n", "2;x=1\r\nab\r\n2\t\r\ncd\r\n0\r\n\r\n"),
       "abcd"},
      {"until close", reply("200 OK", "", "read until the peer closes"),
       "read until the peer closes"},
      {"length zero", reply("200 OK", "Content-Length: 0\r\n", ""), ""},
      // Only a partial reply's Content-Range means something.
      {"Content-Range on a 200 that is no range",
       reply("200 OK", "Content-Range: bytes x-y/z\r\nContent-Length: 2\r\n", "ok"), "ok"},
      {"no content", reply("204 No Content", "Content-Length: 5\r\n", "12345"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(Script().expect("<call/>").send(c.reply));
    EXPECT_EQ(post(url(server)), c.body);
  }
}

TEST_F(HttpPost, ErrorRepliesKeepTheirBodyOutOfTheStream) {
  struct Case {
    std::string reply;
    int code;
    const char* message;
    const char* body;
  };
  const Case cases[] = {
      {reply("500 Internal Server Error", "Content-Length: 4\r\n", "oops"), 500,
       "HTTP/1.1 500 Internal Server Error", "oops"},
      {reply("304 Not Modified", "Content-Length: 0\r\n", ""), 304, "HTTP/1.1 304 Not Modified",
       ""},
      {reply("200 OK", "Location: /elsewhere\r\nContent-Length: 4\r\n", "moved"), 200,
       "HTTP/1.1 200 OK", "move"},
      {reply("302 Found", "Location: /next\r\nContent-Length: 2\r\n", "go"), 302,
       "HTTP/1.1 302 Found", "go"},
      {"garbage\r\n\r\n", -1, "garbage", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    LoopbackServer server(Script().expect("<call/>").send(c.reply));
    StringStream source("<call/>");
    StringStream response("kept");
    // Writing would start after "kept"; the unchanged stream after each error shows no error body
    // was written into it.
    response.setPosition(4);
    EXPECT_EQ(statusOf([&] { http_.Post(url(server), source, response); }), c.code);
    EXPECT_EQ(message_, c.message);
    EXPECT_EQ(body_, c.body);
    EXPECT_EQ(response.dataString(), "kept");
  }
}

TEST_F(HttpPost, FollowsRedirectsWhenAskedAndResetsTheStream) {
  http_.HandleRedirects = true;
  LoopbackServer server(std::vector<Script>{
      Script().expect("<call/>").send(
          reply("302 Found", "Location: /next\r\nContent-Length: 4\r\n", "away")),
      Script().expect("<call/>").send(ok("arrived")),
  });
  StringStream source("<call/>");
  StringStream response("head:");
  // The stream starts at position 5, after "head:". The 302's body "away" is discarded and the
  // stream is returned to that position before the redirected reply is written.
  response.setPosition(5);
  http_.Post(url(server, "/first"), source, response);
  EXPECT_EQ(response.dataString(), "head:arrived");
  // The redirected request is still a POST, to the Location path.
  EXPECT_EQ(server.received(1).substr(0, 23), "POST /next HTTP/1.0\r\nCo");
  // The redirect count is back to 0 once the call has finished.
  EXPECT_EQ(http_.RedirectCount(), 0);
}

TEST_F(HttpPost, RedirectLimitEndsTheCallWithoutAnError) {
  http_.HandleRedirects = true;
  http_.RedirectMaximum = 3;
  std::vector<Script> scripts;
  for (int i = 1; i <= 3; ++i) {
    scripts.push_back(Script().expect("<call/>").send(reply(
        "301 Moved", "Location: /hop" + std::to_string(i) + "\r\nContent-Length: 3\r\n", "hop")));
  }
  LoopbackServer server(scripts);
  // After the third 301 the call returns normally; no body reaches the stream, and Location holds
  // the last hop.
  EXPECT_EQ(post(url(server)), "");
  EXPECT_EQ(http_.Response().Location, "/hop3");
  EXPECT_EQ(server.acceptedCount(), 3u);
}

TEST_F(HttpPost, ChallengesWithoutInProcessAuthEndTheCall) {
  const std::string challenge =
      reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"Keys\"\r\nContent-Length: 6\r\n",
            "denied");
  {
    LoopbackServer server(Script().expect("<call/>").send(challenge));
    http_.Request().BasicAuthentication = true;
    http_.Request().Username = "u";
    // With preemptive Basic credentials refused and no in-process authentication, the 401 raises
    // at once.
    EXPECT_EQ(statusOf([&] { post(url(server)); }), 401);
    EXPECT_EQ(server.acceptedCount(), 1u);  // not repeated
  }
  {
    // A handler that supplies credentials accepts the challenge: the 401 reply is the answer.
    TIdHTTP http;
    configureLikeTheCaller(http);
    // The handler fills in a user name and reports the challenge as handled; the 401's body is
    // then returned as the answer, with no exception.
    http.OnAuthorization = [](TIdCustomHTTP&, TIdAuthentication& authentication, bool& handled) {
      authentication.SetUsername("asked");
      handled = true;
    };
    LoopbackServer server(Script().expect("<call/>").send(challenge));
    StringStream source("<call/>");
    StringStream response;
    http.Post(url(server), source, response);
    EXPECT_EQ(response.dataString(), "denied");
    EXPECT_EQ(http.Response().StatusCode(), 401);
  }
}

// Credentials the caller holds back (it learnt that the server wants Digest) answer a Basic
// challenge once, as if they had been sent before it; a refusal of that answer is final.
TEST_F(HttpPost, CredentialsHeldBackAnswerABasicChallengeOnce) {
  const std::string challenge = reply(
      "401 Unauthorized", "WWW-Authenticate: Basic realm=\"Keys\"\r\nContent-Length: 0\r\n", "");
  http_.Request().Username = "user";
  http_.Request().Password = "pw";
  {
    LoopbackServer server(std::vector<Script>{Script().expect("<call/>").send(challenge),
                                              Script().expect("<call/>").send(ok("in"))});
    // No BasicAuthentication flag here, so the first request goes without credentials and the
    // Basic challenge brings them on a second connection.
    EXPECT_EQ(post(url(server)), "in");
    ASSERT_EQ(server.acceptedCount(), 2u);
    EXPECT_EQ(server.received(0).find("Authorization:"), std::string::npos);
    EXPECT_NE(server.received(1).find("Authorization: " + basic("user:pw")), std::string::npos);
  }
  {
    // Drops the authenticator the first block set up, so this block starts from the same state.
    http_.Request().Authenticator.reset();
    LoopbackServer server(std::vector<Script>(3, Script().expect("<call/>").send(challenge)));
    EXPECT_EQ(statusOf([&] { post(url(server)); }), 401);
    // The third script is never used: the refused answer ends the call after two connections.
    EXPECT_EQ(server.acceptedCount(), 2u);
  }
}

TEST_F(HttpPost, InProcessAuthRetriesUpToTheLimit) {
  const std::string challenge = reply(
      "401 Unauthorized", "WWW-Authenticate: Basic realm=\"Keys\"\r\nContent-Length: 0\r\n", "");
  std::vector<Script> scripts(5, Script().expect("<call/>").send(challenge));
  LoopbackServer server(scripts);
  http_.HTTPOptions |= hoInProcessAuth;
  http_.Request().Username = "user";
  http_.Request().Password = "pw";
  EXPECT_EQ(statusOf([&] { post(url(server)); }), 401);
  // Five scripts are offered but four connections are used: the first request without credentials
  // and three answers, after which the 401 raises.
  ASSERT_EQ(server.acceptedCount(), 4u);
  EXPECT_EQ(server.received(0).find("Authorization:"), std::string::npos);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_NE(server.received(i).find("Authorization: " + basic("user:pw")), std::string::npos);
  }
}

TEST_F(HttpPost, AServerSwitchingSchemesCannotHoldTheCall) {
  const auto refusal = [](const std::string& challenge) {
    return Script().expect("<call/>").send(reply(
        "401 Unauthorized", "WWW-Authenticate: " + challenge + "\r\nContent-Length: 0\r\n", ""));
  };
  std::vector<Script> scripts;
  for (int i = 0; i < 5; ++i) {
    // Each Digest challenge brings a fresh nonce and alternates with Basic, so each refusal looks
    // like a new scheme.
    scripts.push_back(refusal("Digest realm=\"k\", nonce=\"n" + std::to_string(i) + "\""));
    scripts.push_back(refusal("Basic realm=\"k\""));
  }
  LoopbackServer server(scripts);
  http_.HTTPOptions |= hoInProcessAuth;
  http_.Request().Username = "user";
  EXPECT_EQ(statusOf([&] { post(url(server)); }), 401);
  EXPECT_EQ(server.acceptedCount(), 4u);  // as for one scheme: AuthRetries answers
}

TEST_F(HttpPost, ProxyChallengeIsAnErrorWithoutAHandler) {
  LoopbackServer proxy(Script().expect("<call/>").send(
      reply("407 Proxy Authentication Required",
            "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n", "")));
  http_.ProxyParams().SetProxyServer("127.0.0.1");
  http_.ProxyParams().SetProxyPort(proxy.port());
  EXPECT_EQ(statusOf([&] { post("http://example.org/x"); }), 407);
  EXPECT_EQ(message_, "HTTP/1.1 407 Proxy Authentication Required");
}

// Credentials given before the call, as the XML-RPC caller gives them: a Digest challenge is
// answered inside the call, a refusal of the answer ends it as a Basic refusal does.
TEST_F(HttpPost, DigestChallengesAreAnsweredInsideTheCall) {
  const auto challenge = [](const std::string& field, const std::string& extra) {
    // One field offers Basic and two Digest challenges, MD5 with nonce n1 and SHA-256 with nonce
    // n2.
    return field + ": Basic realm=\"k\", Digest realm=\"k\", nonce=\"n1\", qop=\"auth\", " +
           "algorithm=MD5, Digest realm=\"k\", nonce=\"n2\", qop=\"auth\", algorithm=SHA-256" +
           extra + "\r\nContent-Length: 0\r\n";
  };
  const std::string refused = reply("401 Unauthorized", challenge("WWW-Authenticate", ""), "");
  const std::string stale =
      reply("401 Unauthorized", challenge("WWW-Authenticate", ", stale=true"), "");
  http_.Request().BasicAuthentication = true;
  http_.Request().Username = "user";
  http_.Request().Password = "pw";
  {
    LoopbackServer server(std::vector<Script>{Script().expect("<call/>").send(refused),
                                              Script().expect("<call/>").send(stale),
                                              Script().expect("<call/>").send(ok("in"))});
    EXPECT_EQ(post(url(server)), "in");
    ASSERT_EQ(server.acceptedCount(), 3u);
    // BasicAuthentication sends Basic up front. The refusal then switches the client to the
    // SHA-256 Digest challenge.
    EXPECT_NE(server.received(0).find("Authorization: " + basic("user:pw")), std::string::npos);
    for (std::size_t i = 1; i < 3; ++i) {
      const std::string sent = server.received(i);
      // Both Digest answers carry nonce n2 with nc=00000001, one after the refusal and one after
      // the stale challenge, and neither falls back to Basic.
      EXPECT_NE(sent.find("Authorization: Digest username=\"user\", realm=\"k\", uri=\"/x\", "
                          "algorithm=SHA-256, nonce=\"n2\", nc=00000001"),
                std::string::npos)
          << sent;
      EXPECT_EQ(sent.find("Basic"), std::string::npos);
    }
  }
  {
    // The next call on this client opens with the Digest answer, counting on from the nonce.
    LoopbackServer server(Script().expect("<call/>").send(ok("again")));
    EXPECT_EQ(post(url(server)), "again");
    // The nonce count continues from the previous call: 00000002.
    EXPECT_NE(server.received().find("nonce=\"n2\", nc=00000002"), std::string::npos);
  }
  {
    // The answer refused without "stale": the same error as a refused Basic password.
    http_.Request().Authenticator.reset();
    http_.Request().Password = "wrong";
    LoopbackServer server(std::vector<Script>{Script().expect("<call/>").send(refused),
                                              Script().expect("<call/>").send(refused),
                                              Script().expect("<call/>").send(refused)});
    EXPECT_EQ(statusOf([&] { post(url(server)); }), 401);
    EXPECT_EQ(message_, "HTTP/1.1 401 Unauthorized");
    // The Basic request and one Digest answer are refused; the third script is never used.
    EXPECT_EQ(server.acceptedCount(), 2u);
  }
}

TEST_F(HttpPost, ChallengesInSchemesNotSpokenAreNamed) {
  struct Case {
    const char* status;
    const char* field;
    const char* message;
  };
  const Case cases[] = {
      {"407 Proxy Authentication Required", "Proxy-Authenticate: NTLM\r\n",
       "HTTP/1.1 407 Proxy Authentication Required: the proxy asks for NTLM, which this program "
       "does not speak"},
      {"401 Unauthorized", "WWW-Authenticate: Negotiate, NTLM\r\nWWW-Authenticate: Bearer\r\n",
       "HTTP/1.1 401 Unauthorized: the server asks for Negotiate, NTLM or Bearer, which this "
       "program does not speak"},
      // Digest with an algorithm this program does not have.
      {"401 Unauthorized", "WWW-Authenticate: Digest nonce=\"n\", algorithm=SHA-512-256\r\n",
       "HTTP/1.1 401 Unauthorized: the server asks for Digest SHA-512-256, which this program "
       "does not speak"},
  };
  // Each case uses a new client, so no authentication state passes between cases; every reply
  // comes through the loopback server acting as proxy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TIdHTTP http;
    configureLikeTheCaller(http);
    http.Request().BasicAuthentication = true;
    http.Request().Username = "u";
    LoopbackServer server(Script().expect("<call/>").send(
        reply(c.status, std::string(c.field) + "Content-Length: 0\r\n", "")));
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(server.port());
    http.ProxyParams().ProxyUsername = "p";
    StringStream source("<call/>");
    StringStream response;
    try {
      http.Post("http://example.org/x", source, response);
      ADD_FAILURE();
    } catch (const EIdHTTPProtocolException& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST_F(HttpPost, KeepAliveFollowsTheClientsVersion) {
  {
    // Ending::Hold keeps the server side open, so any disconnect checked here was done by the
    // client.
    LoopbackServer server(Script().expect("<call/>").send(ok("a")).end(Ending::Hold));
    post(url(server));
    EXPECT_FALSE(http_.IsConnected());  // HTTP/1.0 without "keep-alive" closes
  }
  {
    // Spaces around "Keep-Alive" and its case do not stop it from keeping the connection.
    LoopbackServer server(
        Script()
            .expect("<call/>")
            .send(reply("200 OK", "Connection:  Keep-Alive \r\nContent-Length: 1\r\n", "b"))
            .end(Ending::Hold));
    post(url(server));
    EXPECT_TRUE(http_.IsConnected());
    http_.Disconnect();
  }
  {
    http_.HTTPOptions |= hoKeepOrigProtocol;
    LoopbackServer server(
        Script()
            .expect("<call/>")
            .send(reply("200 OK", "Connection: CLOSE\r\nContent-Length: 1\r\n", "c"))
            .end(Ending::Hold));
    post(url(server));
    EXPECT_FALSE(http_.IsConnected());
    // hoKeepOrigProtocol makes the request say HTTP/1.1, yet "CLOSE" in any case still ends the
    // connection.
    EXPECT_EQ(server.received().substr(0, 17), "POST /x HTTP/1.1\r");
  }
}

// A kept connection serves the next request only as long as the server said it would: its
// Connection tokens in any order and case, and its Keep-Alive limits, counted down as it sends
// them.
TEST_F(HttpPost, KeptConnectionsFollowConnectionTokensAndKeepAliveLimits) {
  http_.KeepConnection = true;
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // every connection's, one per request; the last repeats
    std::size_t connections;           // for three requests
  };
  const auto ok10 = [](const std::string& headers) {
    return "HTTP/1.0 200 OK\r\n" + headers + "Content-Length: 1\r\n\r\na";
  };
  const auto ok11 = [](const std::string& headers) {
    return reply("200 OK", headers + "Content-Length: 1\r\n", "a");
  };
  // "Counted down by the server": the first connection answers max=1 and then max=0, so request 2
  // needs a second connection. "Counted down by the client": after max=1 the replies say nothing
  // more, the client counts the one allowed request itself, and two connections result.
  const Case cases[] = {
      {"HTTP/1.1", {ok11("")}, 1},
      {"keep-alive, close", {ok11("Connection: keep-alive, close\r\n")}, 3},
      {"HTTP/1.0 keep-alive among other tokens", {ok10("Connection: TE, Keep-Alive\r\n")}, 1},
      {"HTTP/1.0 keep-alive and close", {ok10("Connection: Keep-Alive,CLOSE\r\n")}, 3},
      {"a long idle time", {ok11("Keep-Alive: timeout=60\r\n"), ok11("")}, 1},
      // One second less the margin leaves no idle time at all.
      {"an idle time within the margin", {ok11("Keep-Alive: timeout=1\r\n")}, 3},
      {"no further request", {ok11("Keep-Alive: timeout=60, max=0\r\n")}, 3},
      {"counted down by the server",
       {ok11("Keep-Alive: max=1\r\n"), ok11("Keep-Alive: max=0\r\n")},
       2},
      {"counted down by the client", {ok11("Keep-Alive: MAX=1, Timeout=60\r\n"), ok11("")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script connection;
    for (std::size_t i = 0; i < 3; ++i) {
      // Request i on a connection gets replies[min(i, size - 1)], so every new connection starts
      // again from the first reply.
      connection.answer("<call/>", c.replies[std::min(i, c.replies.size() - 1)]);
    }
    // Three identical scripts allow up to three connections, one per request at most.
    LoopbackServer server(std::vector<Script>(3, connection.end(Ending::Hold)));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(post(url(server)), "a") << "request " << i;
    // Closes the kept connection so the next case starts without one.
    http_.Disconnect();
    EXPECT_EQ(server.acceptedCount(), c.connections);
  }
}

// 1xx, 204 and 304 replies end with their head, whatever their headers announce or follows
// them: a 304 once waited for the error body's window before it failed.
TEST_F(HttpPost, RepliesWithoutABodyEndWithTheirHead) {
  // The long error-body window means any wait for a body after these heads would hold the test for
  // that long.
  http_.ErrorBodyTimeout = 60000;
  struct Case {
    const char* name;
    std::string reply;
    int code;
  };
  const Case cases[] = {
      {"304", "HTTP/1.1 304 Not Modified\r\n\r\nstray", 304},
      {"304 announcing a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\nstray",
       304},
      {"304 after an interim reply",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 304 Not Modified\r\n\r\nstray", 304},
      {"101", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\n\r\nstray", 101},
      {"204", "HTTP/1.1 204 No Content\r\n\r\nstray", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(Script().expect("<call/>").send(c.reply).end(Ending::Hold));
    std::string received = "none";
    EXPECT_EQ(statusOf([&] { received = post(url(server)); }), c.code);
    // For the 204 (code 0) the returned response must be empty; for the others, the error's body
    // text must be empty.
    EXPECT_EQ(c.code == 0 ? received : body_, "");
    if (c.code == 101) {
      EXPECT_FALSE(http_.IsConnected()) << "another protocol follows a 101";
    }
  }
}

TEST_F(HttpPost, ServerClosingRightAfterItsReplyIsNoUndefinedSituation) {
  // Ending::Close closes the connection right after the reply; the complete reply must still be
  // returned.
  LoopbackServer server(Script().expect("<call/>").send(ok("complete")).end(Ending::Close));
  EXPECT_EQ(post(url(server)), "complete");
}

// An error's body is read for 64 KiB or ErrorBodyTimeout at most, whichever comes first:
// what arrived by then is the BodyText, and the connection is closed instead of drained.
TEST_F(HttpPost, ErrorBodiesAreReadWithinTheirWindow) {
  http_.SetReadTimeout(1500);
  // The error-body window (300) is much shorter than the read timeout (1500), so the window ends
  // the read in every case.
  http_.ErrorBodyTimeout = 300;
  const std::string status = "500 Internal Server Error";
  struct Case {
    const char* name;
    Script script;
    std::string start;  // what the body text begins with; the rest is filler
    char filler;
  };
  const Case cases[] = {
      {"endless", Script().expect("<call/>").send(reply(status, "", "")).sendForever("eeee"), "",
       'e'},
      // Each byte comes well within the read timeout; only the window ends it.
      {"trickling", Script().expect("<call/>").send(reply(status, "", "abc")).sendForever("x", 100),
       "abc", 'x'},
      {"declared, never complete",
       Script()
           .expect("<call/>")
           .send(reply(status, "Content-Length: 100\r\n", "abc"))
           .sendForever("x", 1000),
       "abc", 'x'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.script);
    EXPECT_EQ(statusOf([&] { post(url(server)); }), 500);
    // The body text begins with what the reply sent and holds only filler after that.
    EXPECT_EQ(body_.substr(0, c.start.size()), c.start);
    EXPECT_LE(body_.size(), 64u * 1024);
    EXPECT_EQ(body_.find_first_not_of(c.filler, c.start.size()), std::string::npos) << body_;
    if (std::string(c.name) == "endless") {
      // "endless" sends fast enough to reach the 64 KiB cap, 65536 bytes, before the window ends.
      EXPECT_EQ(body_.size(), 64u * 1024);
    }
    EXPECT_TRUE(server.clientLeftEarly()) << "the rest of the body was drained";
    // Reading the error body leaves the read timeout as it was and sets no deadline.
    EXPECT_EQ(http_.ReadTimeout(), 1500);
    EXPECT_FALSE(http_.Deadline().IsSet());
  }
}

// The connection's deadline ends the call wherever it is: connect, head, body; bytes that
// keep coming, each well within the read timeout, do not hold it.
TEST_F(HttpPost, TheDeadlineEndsTheCallWhateverThePeerDoes) {
  http_.SetReadTimeout(0);  // no limit of its own on any read
  const std::string head = "HTTP/1.0 200 OK\r\n";
  struct Case {
    const char* name;
    Script script;
  };
  const Case cases[] = {
      {"silent", Script().expect("<call/>").end(Ending::Hold)},
      {"trickling head", Script().expect("<call/>").send(head).sendForever("X", 100)},
      {"trickling body", Script()
                             .expect("<call/>")
                             .send(head + "Content-Length: 99999\r\n\r\n")
                             .sendForever("b", 100)},
      {"endless header lines", Script().expect("<call/>").send(head).sendForever("A: b\r\n", 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.script);
    // A 1000 deadline appears in the message as "1 second".
    http_.SetDeadline(TIdDeadline::After(1000));
    try {
      post(url(server));
      ADD_FAILURE() << "no error";
    } catch (const EIdCallTimeout& error) {
      EXPECT_EQ(error.what(), "The call to 127.0.0.1:" + std::to_string(server.port()) +
                                  " took longer than 1 second.");
    }
    // The client is disconnected after the deadline passes, whichever phase it ended.
    EXPECT_FALSE(http_.IsConnected());
  }

  // A connect that the peer never completes, without a connect timeout of its own.
  test::UnansweredPort unanswered;
  // Skips unless a connect to this port would stay incomplete.
  if (!unanswered.pending()) GTEST_SKIP() << "the loopback backlog did not fill";
  // With no connect timeout, only the 300 deadline can end the connect.
  http_.ConnectTimeout = 0;
  http_.SetDeadline(TIdDeadline::After(300));
  EXPECT_THROW(post("http://127.0.0.1:" + std::to_string(unanswered.port()) + "/x"),
               EIdCallTimeout);
}

TEST_F(HttpPost, BrokenRepliesRaiseInsteadOfLookingComplete) {
  std::string manyHeaders;
  // 201 header lines; the case leaves its message unchecked (nullptr), so only the kind of error
  // matters.
  for (int i = 0; i < 201; ++i) manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
  std::string interim;
  // Nine interim replies, one more than the limit of 8 the message names.
  for (int i = 0; i < 9; ++i) interim += "HTTP/1.1 100 Continue\r\n\r\n";
  struct Case {
    const char* name;
    std::string reply;
    const char* message;
  };
  const Case cases[] = {
      {"body cut short", reply("200 OK", "Content-Length: 10\r\n", "abc"),
       "The connection closed after 3 of 10 bytes of the reply body"},
      {"chunked body cut short", reply("200 OK", "Transfer-Encoding: chunked\r\n", "5\r\nab"),
       "The connection closed after 2 of 5 bytes of the reply body"},
      {"chunked body without its last chunk",
       reply("200 OK", "Transfer-Encoding: chunked\r\n", "2\r\nab\r\n"),
       "Connection Closed Gracefully."},
      // A head that ends before its blank line, also inside a line, is no reply.
      {"head cut inside a line", "HTTP/1.1 200 OK\r\nContent-Ty", "Connection Closed Gracefully."},
      {"head cut after a line", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n",
       "Connection Closed Gracefully."},
      {"status line cut", "HTTP/1.1 200", "Connection Closed Gracefully."},
      {"length that is no number", reply("200 OK", "Content-Length: 1x\r\n", "a"),
       "The reply's Content-Length \"1x\" is not a length"},
      {"negative length", reply("200 OK", "Content-Length: -5\r\n", "a"),
       "The reply's Content-Length \"-5\" is not a length"},
      {"overflowing length", reply("200 OK", "Content-Length: 99999999999999999999\r\n", "a"),
       "The reply's Content-Length \"99999999999999999999\" is not a length"},
      {"bad chunk size", reply("200 OK", "Transfer-Encoding: chunked\r\n", "zz\r\nab\r\n"),
       "The chunk size line \"zz\" holds no valid size"},
      {"negative chunk size", reply("200 OK", "Transfer-Encoding: chunked\r\n", "FFFFFFFF\r\n"),
       "The chunk size line \"FFFFFFFF\" holds no valid size"},
      {"too many header lines", reply("200 OK", manyHeaders, ""), nullptr},
      {"too many interim replies", interim + ok("late"),
       "The server sent more than 8 interim replies to one request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(Script().expect("<call/>").send(c.reply));
    try {
      post(url(server));
      ADD_FAILURE() << "no error";
    } catch (const EIdHTTPProtocolException& error) {
      ADD_FAILURE() << error.what();
    } catch (const EIdException& error) {
      if (c.message != nullptr) {
        EXPECT_STREQ(error.what(), c.message);
      }
    }
  }
}

TEST_F(HttpPost, ErrorBodyTextIsCapped) {
  const std::string big(200 * 1024, 'e');
  LoopbackServer server(Script().expect("<call/>").send(reply(
      "500 Internal Server Error", "Content-Length: " + std::to_string(big.size()) + "\r\n", big)));
  EXPECT_EQ(statusOf([&] { post(url(server)); }), 500);
  EXPECT_EQ(body_, big.substr(0, 64 * 1024));
}

TEST_F(HttpPost, CredentialsStayWithTheOriginalServer) {
  LoopbackServer elsewhere(Script().expect("<call/>").send(ok("other host")));
  LoopbackServer origin(Script().expect("<call/>").send(
      reply("302 Found", "Location: " + url(elsewhere, "/y") + "\r\nContent-Length: 0\r\n", "")));
  http_.HandleRedirects = true;
  http_.Request().BasicAuthentication = true;
  http_.Request().Username = "user";
  EXPECT_EQ(post(url(origin)), "other host");
  EXPECT_NE(origin.received().find("Authorization: "), std::string::npos);
  EXPECT_EQ(elsewhere.received().find("Authorization: "), std::string::npos);
}

TEST_F(HttpPost, RefusesLineBreaksAndBadPorts) {
  // The script expects bytes that no valid request sends, so a request reaching it would not be
  // answered.
  LoopbackServer server(Script().expect("never"));
  // A CRLF in the user name would add a header line of its own, so the call must fail.
  http_.Request().Username = "user\r\nX-Injected: 1";
  http_.Request().BasicAuthentication = true;
  EXPECT_THROW(post(url(server)), EIdException);
  http_.Request().Username = "user";
  // The length 7 keeps the NUL byte inside the string.
  http_.Request().UserAgent = std::string("agent\0x", 7);
  EXPECT_THROW(post(url(server)), EIdException);
  // At every place in a head line, whether it falls in a block of eight bytes or after one.
  for (const char bad : {'\r', '\n', '\0'}) {
    for (const std::size_t at : {0, 5, 7, 8, 15, 19}) {
      LoopbackServer silent(Script().expect("never"));
      // A 20-byte agent with one bad byte, placed at the start, inside and at the edges of
      // eight-byte blocks, and near the end.
      std::string agent(20, 'a');
      agent[at] = bad;
      http_.Request().UserAgent = agent;
      EXPECT_THROW(post(url(silent)), EIdException) << "byte " << int(bad) << " at " << at;
    }
  }
  http_.Request().UserAgent = "agent";
  // A line break in the path is refused like one in a header value.
  EXPECT_THROW(post(url(server, "/a\r\nb")), EIdException);
  try {
    // 70000 is above the largest port, 65535.
    post("http://127.0.0.1:70000/x");
    FAIL();
  } catch (const EIdException& error) {
    EXPECT_STREQ(error.what(), "The port \"70000\" is not a number from 0 to 65535");
  }
}

TEST_F(HttpPost, ControlAndHighBytesOtherThanLineBreaksGoOut) {
  // Bytes just above CR and LF, tabs and UTF-8 are no line breaks.
  const std::string agent = "a\tb\x0b\x0c\x0e\x0f\x1f\x7f caf\xc3\xa9 \xe2\x82\xac tail";
  LoopbackServer server(Script().expect("<call/>").send(ok("sent")));
  http_.Request().UserAgent = agent;
  EXPECT_EQ(post(url(server)), "sent");
  EXPECT_NE(server.received().find("User-Agent: " + agent + "\r\n"), std::string::npos);
}

TEST_F(HttpPost, RefusedConnectionIsASocketError) {
  // The test holds this port, and a connect to it is expected to be refused.
  test::HeldPort bound(0, false);
  try {
    post("http://127.0.0.1:" + std::to_string(bound.port()) + "/x");
    FAIL();
  } catch (const EIdSocketError& error) {
    EXPECT_EQ(error.LastError(), 10061);
    // The message carries the error number and its text on two lines.
    EXPECT_STREQ(error.what(), "Socket Error # 10061\r\nConnection refused.");
  }
}

}  // namespace
}  // namespace td
