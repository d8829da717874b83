#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "net/connection_intercept.h"
#include "support/child_process.h"
#include "support/tls_peer.h"
#include "tls/ssl_exception.h"
#include "xmlrpc/rpc_client.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

// The demo key service over https with the given certificate.
test::ReadyServer httpsKeyService(const std::string& certificate, const std::string& key) {
  return test::ReadyServer({"python3", test::sourcePath("tools/keyservice/keyservice.py"),
                            "--certfile", certificate, "--keyfile", key});
}

class HttpsCalls : public testing::Test {
 protected:
  void pointAt(int port) {
    client_.setHostName("127.0.0.1");
    client_.setHostPort(port);
    client_.setEndPoint("/tdkeys/xmlserver.php");
    client_.setSSLEnabled(true);
    client_.setSSLMethod(sslvTLSv1);
    client_.setBasicAuthEnabled(true);
    client_.setBasicAuthUserName("T4k8Pwmre27gNbz6");
    client_.setBasicAuthPassword("mxQ48K-7+2h$p91C3&");
    client_.setReadTimeout(10000);
  }
  // The record of key 1, or the message of the exception the call raised.
  std::string recordCall() {
    try {
      client_.addParam("m37kd&8q2wz-4<t9bx");
      client_.addParam(1);
      client_.setMethodName("td.getDongleRecord");
      if (client_.Execute()) return "fault: " + client_.getErrorMessage();
      return "keyno " +
             std::to_string(client_.getResultAsStruct()->GetKeys("keyno")->GetAsInteger());
    } catch (const Exception& error) {
      return error.what();
    }
  }
  static bool refusedByTls(const std::string& message) {
    return message.rfind("Error connecting with SSL.\n", 0) == 0;
  }

  const test::TestCertificates& certs_ = test::sharedCertificates();
  TRPCClient client_;
};

TEST_F(HttpsCalls, VerifiedAgainstTheGivenRoot) {
  auto service = httpsKeyService(certs_.serverCert(), certs_.serverKey());
  pointAt(service.port());
  client_.setSSLRootCertFile(certs_.caFile());
  EXPECT_EQ(recordCall(), "keyno 1");
  EXPECT_EQ(recordCall(), "keyno 1");
}

// Counts the connections the client opens.
struct ConnectCounter {
  ConnectCounter() {
    intercept.OnConnect = [this](TIdConnectionIntercept&) { ++connects; };
  }
  TIdConnectionIntercept intercept;
  int connects = 0;
};

// The program's start-up calls share one connection and one handshake; any change of a TLS
// setting closes the connection, and the next call makes its own handshake.
TEST_F(HttpsCalls, OneConnectionUntilATlsSettingChanges) {
  auto service = httpsKeyService(certs_.serverCert(), certs_.serverKey());
  pointAt(service.port());
  client_.setSSLRootCertFile(certs_.caFile());
  ConnectCounter counter;
  client_.setIntercept(&counter.intercept);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(recordCall(), "keyno 1");
  EXPECT_EQ(counter.connects, 1);

  const std::string copiedRoot = ::testing::TempDir() + "kept-root.pem";
  std::filesystem::copy_file(certs_.caFile(), copiedRoot,
                             std::filesystem::copy_options::overwrite_existing);
  const std::function<void()> changes[] = {
      [&] { client_.setSSLRootCertFile(copiedRoot); },
      [&] { client_.setSSLVerifyServer(false); },
      [&] { client_.setSSLMethod(sslvSSLv23); },
      [&] { client_.setSSLCertFile(certs_.serverCert()); },
  };
  int expected = 1;
  for (const auto& change : changes) {
    change();
    EXPECT_EQ(recordCall(), "keyno 1");
    EXPECT_EQ(recordCall(), "keyno 1");
    EXPECT_EQ(counter.connects, ++expected);
  }
  client_.setSSLCertFile("");
  std::filesystem::remove(copiedRoot);
}

// Through a real proxy's CONNECT tunnel: the tunnel, and the TLS session in it, stay for the
// next call.
TEST_F(HttpsCalls, KeptThroughATunnel) {
  auto service = httpsKeyService(certs_.serverCert(), certs_.serverKey());
  test::TinyProxy proxy;
  pointAt(service.port());
  client_.setSSLRootCertFile(certs_.caFile());
  client_.setProxyName("127.0.0.1");
  client_.setProxyPort(proxy.port());
  ConnectCounter counter;
  client_.setIntercept(&counter.intercept);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(recordCall(), "keyno 1");
  EXPECT_EQ(counter.connects, 1);
}

// The CONNECT request answers squid's Basic or Digest challenge; the calls go through the
// tunnel.
TEST_F(HttpsCalls, ThroughSquidsTunnelWithBasicAndDigest) {
  auto service = httpsKeyService(certs_.serverCert(), certs_.serverKey());
  pointAt(service.port());
  client_.setSSLRootCertFile(certs_.caFile());
  for (const auto scheme : {test::SquidProxy::Scheme::Basic, test::SquidProxy::Scheme::Digest}) {
    SCOPED_TRACE(scheme == test::SquidProxy::Scheme::Basic ? "Basic" : "Digest");
    const test::SquidProxy proxy("proxyuser", "proxy pass", scheme);
    client_.setProxyName("127.0.0.1");
    client_.setProxyPort(proxy.port());
    client_.setProxyBasicAuthUserName("proxyuser");
    client_.setProxyBasicAuthPassword("proxy pass");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(recordCall(), "keyno 1");
    client_.setProxyBasicAuthPassword("wrong");
    EXPECT_NE(recordCall().find("407"), std::string::npos);
  }
}

TEST_F(HttpsCalls, RefusedWithoutTrustUnlessVerificationIsOff) {
  {
    auto service = httpsKeyService(certs_.selfSignedCert(), certs_.selfSignedKey());
    pointAt(service.port());
    const std::string message = recordCall();  // not in the system's store
    EXPECT_TRUE(refusedByTls(message)) << message;
    client_.setSSLVerifyServer(false);
    EXPECT_EQ(recordCall(), "keyno 1");
  }
  {
    // Signed by the trusted root, but for another name.
    auto service = httpsKeyService(certs_.otherCert(), certs_.otherKey());
    client_.setSSLVerifyServer(true);
    pointAt(service.port());
    client_.setSSLRootCertFile(certs_.caFile());
    const std::string message = recordCall();
    EXPECT_TRUE(refusedByTls(message)) << message;
  }
}

TEST_F(HttpsCalls, BrokenSetupsAreClearErrors) {
  auto plain = test::ReadyServer({"python3", test::sourcePath("tools/keyservice/keyservice.py")});
  pointAt(plain.port());
  client_.setSSLRootCertFile(certs_.caFile());
  const std::string message = recordCall();  // plain HTTP spoken back to a TLS client
  EXPECT_TRUE(refusedByTls(message)) << message;

  auto service = httpsKeyService(certs_.serverCert(), certs_.serverKey());
  pointAt(service.port());
  client_.setSSLCertFile(certs_.serverCert());
  client_.setSSLKeyFile(certs_.strayKey());  // a key that belongs to another certificate
  EXPECT_EQ(recordCall(), "Could not load key, check password.");
}

}  // namespace
}  // namespace td
