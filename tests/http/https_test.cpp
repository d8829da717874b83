// The HTTP client over the TLS handler against Python's HTTP server behind TLS.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace td
