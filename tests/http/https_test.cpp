// The HTTP client over the TLS handler against Python's HTTP server behind TLS.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "http/http.h"
#include "platform/stream.h"
#include "support/tls_peer.h"
#include "tls/ssl_exception.h"
#include "tls/ssl_io_handler.h"

namespace td {
namespace {

TEST(Https, PostRoundTripsAndSecureCookiesComeBackOverTls) {
  const test::TestCertificates& certs = test::sharedCertificates();
  test::TlsPeer server(certs.serverCert(), certs.serverKey(), "https");
  TIdSSLIOHandlerSocket tls;
  tls.SSLOptions().RootCertFile = certs.caFile();
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.SetReadTimeout(5000);
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/RPC2";
  for (const char* expected :
       {"<reply><call/></reply>|cookie=", "<reply><call/></reply>|cookie=session=s1"}) {
    StringStream source("<call/>");
    StringStream response;
    http.Post(url, source, response);
    EXPECT_EQ(response.dataString(), expected);
  }
}

// A handler that connects again to the server it last spoke to, with the same options,
// resumes that session from the server's ticket instead of making a full handshake; another
// server name or changed options make a full handshake again.
TEST(Https, TheNextConnectionResumesTheLastSession) {
  const test::TestCertificates& certs = test::sharedCertificates();
  test::TlsPeer server(certs.serverCert(), certs.serverKey(), "https");
  TIdSSLIOHandlerSocket tls;
  tls.SSLOptions().RootCertFile = certs.caFile();
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.SetReadTimeout(5000);
  const std::string port = std::to_string(server.port());
  struct Step {
    const char* name;
    std::function<void()> change;
    std::string host;
    bool resumed;
  };
  const Step steps[] = {
      {"first connection", [] {}, "localhost", false},
      {"same server", [] {}, "localhost", true},
      {"same server again", [] {}, "localhost", true},
      {"another name for it", [] {}, "127.0.0.1", false},
      {"changed options", [&] { tls.SSLOptions().VerifyDepth = 5; }, "127.0.0.1", false},
      {"same options again", [] {}, "127.0.0.1", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    StringStream source("<call/>");
    StringStream response;
    // Each Post opens its own connection.
    http.Post("https://" + step.host + ":" + port + "/RPC2", source, response);
    EXPECT_EQ(response.dataString().rfind("<reply><call/></reply>", 0), 0u);
    EXPECT_EQ(tls.SessionResumed(), step.resumed);
  }
}

TEST(Https, AnUntrustedServerIsRefusedBeforeAnyByteOfTheRequest) {
  const test::TestCertificates& certs = test::sharedCertificates();
  test::TlsPeer server(certs.selfSignedCert(), certs.selfSignedKey(), "https");
  TIdSSLIOHandlerSocket tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.SetReadTimeout(5000);
  StringStream source("<call/>");
  StringStream response;
  try {
    http.Post("https://localhost:" + std::to_string(server.port()) + "/RPC2", source, response);
    ADD_FAILURE() << "the self-signed server was accepted";
  } catch (const EIdOSSLConnectError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Error connecting with SSL.\ncertificate verify failed (self-signed certificate)");
  }
  EXPECT_FALSE(http.IsConnected());
}

// Over TLS a bare end of stream may be an attacker's cut: it may end a body only where the
// length or the chunks show that nothing is missing. A body that only the close delimits
// needs the peer's close_notify, and a head or body cut short is an error either way.
TEST(Https, ABodyEndsOnlyWhereNothingCanBeMissing) {
  const test::TestCertificates& certs = test::sharedCertificates();
  struct Case {
    const char* name;
    const char* reply;
    const char* ending;
    const char* body;   // nullptr: the call fails
    const char* error;  // the failure's message
  };
  const Case cases[] = {
      {"close-delimited with close_notify", "HTTP/1.0 200 OK\\r\\n\\r\\nwhole", "close-notify",
       "whole", nullptr},
      {"close-delimited, bare end", "HTTP/1.0 200 OK\\r\\n\\r\\nwhole", "plain-eof", nullptr,
       "Error reading with SSL.\nThe peer ended the stream without close_notify, so the data "
       "may have been cut short."},
      {"whole length, bare end", "HTTP/1.0 200 OK\\r\\nContent-Length: 5\\r\\n\\r\\nwhole",
       "plain-eof", "whole", nullptr},
      {"length cut short", "HTTP/1.0 200 OK\\r\\nContent-Length: 10\\r\\n\\r\\nwhole", "plain-eof",
       nullptr, "The connection closed after 5 of 10 bytes of the reply body"},
      {"chunks cut short", "HTTP/1.1 200 OK\\r\\nTransfer-Encoding: chunked\\r\\n\\r\\n5\\r\\nwho",
       "close-notify", nullptr, "The connection closed after 3 of 5 bytes of the reply body"},
      {"head cut inside a line", "HTTP/1.0 200 OK\\r\\nContent-Ty", "plain-eof", nullptr,
       "Connection Closed Gracefully."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TlsPeer server(certs.serverCert(), certs.serverKey(), "reply",
                         {"--reply", c.reply, "--then", c.ending});
    TIdSSLIOHandlerSocket tls;
    tls.SSLOptions().RootCertFile = certs.caFile();
    TIdHTTP http;
    http.SetIOHandler(&tls);
    http.SetReadTimeout(5000);
    StringStream source("<call/>");
    StringStream response;
    try {
      http.Post("https://localhost:" + std::to_string(server.port()) + "/RPC2", source, response);
      EXPECT_NE(c.body, nullptr) << "no error";
      if (c.body != nullptr) {
        EXPECT_EQ(response.dataString(), c.body);
      }
    } catch (const EIdException& error) {
      EXPECT_EQ(c.body, nullptr) << error.what();
      if (c.error != nullptr) {
        EXPECT_EQ(std::string(error.what()), c.error);
      }
    }
  }
}

}  // namespace
}  // namespace td
