#include "tls/ssl_io_handler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/deadline.h"
#include "net/net_exception.h"
#include "net/tcp_client.h"
#include "platform/stream.h"
#include "support/loopback_server.h"
#include "support/tls_peer.h"
#include "tls/ssl_context.h"
#include "tls/ssl_exception.h"
#include "tls/ssl_library.h"
#include "tls/x509.h"

namespace td {
namespace {

using Clock = std::chrono::steady_clock;
using Script = test::LoopbackServer::Script;
using Ending = test::LoopbackServer::Ending;
using test::TlsPeer;

long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const test::TestCertificates& certs() {
  return test::sharedCertificates();
}

// A client with a TLS handler that trusts the test root only.
struct TlsClient {
  explicit TlsClient(int port, const std::string& host = "localhost", int readTimeout = 5000) {
    handler.SSLOptions().RootCertFile = certs().caFile();
    client.SetIOHandler(&handler);
    client.SetHost(host);
    client.SetPort(port);
    client.SetReadTimeout(readTimeout);
  }

  std::string readUntilClose() {
    StringStream body;
    client.ReadStream(body, -1, true);
    return body.dataString();
  }

  TIdSSLIOHandlerSocket handler;
  TIdTCPClient client;
};

// Expects the call to raise an exception of type E whose message is exactly message, or
// starts with it when message ends in "\n".
template <typename E, typename Call>
void expectFailure(Call call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const E& error) {
    const std::string text = error.what();
    if (!message.empty() && message.back() == '\n') {
      EXPECT_EQ(text.substr(0, message.size()), message) << text;
      EXPECT_GT(text.size(), message.size()) << "no reason after the first line";
    } else {
      EXPECT_EQ(text, message);
    }
  } catch (const std::exception& other) {
    ADD_FAILURE() << "unexpected exception: " << other.what();
  }
}

// Every test checks that no descriptor is left open, also after the failures it provokes.
class SslTransport : public testing::Test {
 protected:
  void SetUp() override {
    certs();  // made once, before the first count
    descriptors_ = test::openDescriptorCount();
  }
  void TearDown() override {
    EXPECT_EQ(test::openDescriptorCount(), descriptors_) << "a descriptor leaked";
  }

 private:
  int descriptors_ = 0;
};

TEST_F(SslTransport, HandshakeVerifiesAndEchoesLargeWrites) {
  TlsPeer peer(certs().serverCert(), certs().serverKey(), "echo", {"--tls13-only"});
  TlsClient tls(peer.port());
  std::vector<std::string> status;
  tls.handler.OnStatusInfo = [&](const std::string& text) { status.push_back(text); };
  tls.client.Connect();
  ASSERT_TRUE(tls.handler.TlsActive());
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back().rfind("Cipher: name = ", 0), 0u) << status.back();
  EXPECT_NE(status.back().find("; version = TLSv1.3; "), std::string::npos) << status.back();
  EXPECT_NE(status.front().find("SSL status: \""), std::string::npos) << status.front();

  // Larger than any socket buffer, so writes wait for the peer to read.
  std::string big(3 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('a' + i % 26);
  tls.client.WriteLine("ping");
  EXPECT_EQ(tls.client.ReadLine(), "ping");
  StringStream echoed;
  tls.client.Write(big);
  tls.client.ReadStream(echoed, static_cast<std::int64_t>(big.size()));
  EXPECT_TRUE(echoed.dataString() == big);
  tls.client.Disconnect();
}

TEST_F(SslTransport, LibraryHeldBytesCountAsReadable) {
  TlsPeer peer(certs().serverCert(), certs().serverKey(), "close-notify");
  TlsClient tls(peer.port());
  tls.client.Connect();
  char first = 0;
  ASSERT_TRUE(tls.handler.Readable(2000));
  ASSERT_EQ(tls.handler.Receive(&first, 1), 1);
  EXPECT_EQ(first, 'h');
  // The rest of the record sits in the library, not in the socket.
  EXPECT_TRUE(tls.handler.Readable(0));
  EXPECT_EQ(tls.readUntilClose(), "ello");
}

TEST_F(SslTransport, NameIndicationAndVerifiedNameComeFromTheHost) {
  struct Case {
    const char* host;
    const char* tlsHostName;
    const char* sent;
  };
  const Case cases[] = {
      {"localhost", "", "sni=localhost\n"},
      {"LOCALHOST", "", "sni=LOCALHOST\n"},
      // An address is checked against the certificate's IP entry and sends no name.
      {"127.0.0.1", "", "sni=\n"},
      // Through a tunnel the connection goes to the proxy; the name is the origin's.
      {"127.0.0.1", "localhost", "sni=localhost\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " / " + c.tlsHostName);
    TlsPeer peer(certs().serverCert(), certs().serverKey(), "sni");
    TlsClient tls(peer.port(), c.host);
    tls.handler.SetTlsHostName(c.tlsHostName);
    tls.client.Connect();
    EXPECT_EQ(tls.readUntilClose(), c.sent);
  }
}

// An IPv6 address, too, is checked against the certificate's IP entries and sends no name.
TEST_F(SslTransport, AnIPv6AddressIsVerifiedAsAnAddress) {
  if (!test::ipv6LoopbackAvailable()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  {
    TlsPeer peer(certs().serverCert(), certs().serverKey(), "sni", {"--host", "::1"});
    TlsClient tls(peer.port(), "::1");
    tls.client.Connect();
    EXPECT_EQ(tls.client.Socket()->Binding()->PeerIP(), "::1");
    EXPECT_EQ(tls.readUntilClose(), "sni=\n");
  }
  TlsPeer peer(certs().otherCert(), certs().otherKey(), "echo", {"--host", "::1"});
  TlsClient tls(peer.port(), "::1");
  expectFailure<EIdOSSLConnectError>(
      [&] { tls.client.Connect(); },
      "Error connecting with SSL.\ncertificate verify failed (IP address mismatch)");
}

TEST_F(SslTransport, VerificationRefusesWhatItCannotTrust) {
  struct Case {
    const char* name;
    std::string certificate;
    std::string key;
    std::string host;
    std::string rootFile;
    const char* reason;
  };
  const Case cases[] = {
      {"self-signed, system roots", certs().selfSignedCert(), certs().selfSignedKey(), "localhost",
       "", "certificate verify failed (self-signed certificate)"},
      {"another name", certs().otherCert(), certs().otherKey(), "localhost", certs().caFile(),
       "certificate verify failed (hostname mismatch)"},
      {"another address", certs().otherCert(), certs().otherKey(), "127.0.0.1", certs().caFile(),
       "certificate verify failed (IP address mismatch)"},
      {"wrong root", certs().serverCert(), certs().serverKey(), "localhost",
       certs().selfSignedCert(),
       "certificate verify failed (unable to get local issuer "
       "certificate)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsPeer peer(c.certificate, c.key, "echo");
    TlsClient tls(peer.port(), c.host);
    tls.handler.SSLOptions().RootCertFile = c.rootFile;
    expectFailure<EIdOSSLConnectError>([&] { tls.client.Connect(); },
                                       std::string("Error connecting with SSL.\n") + c.reason);
    EXPECT_FALSE(tls.client.IsConnected());
  }
}

TEST_F(SslTransport, VerificationCanBeSwitchedOffOrNarrowedByTheCallback) {
  {
    TlsPeer peer(certs().selfSignedCert(), certs().selfSignedKey(), "sni");
    TlsClient tls(peer.port());
    tls.handler.SSLOptions().RootCertFile.clear();
    tls.handler.SSLOptions().VerifyServer = false;
    tls.client.Connect();
    EXPECT_EQ(tls.readUntilClose(), "sni=localhost\n");
  }
  {
    // The verdict on a certificate nobody checked explains nothing about a failing read.
    TlsPeer peer(certs().selfSignedCert(), certs().selfSignedKey(), "cut");
    TlsClient tls(peer.port());
    tls.handler.SSLOptions().RootCertFile.clear();
    tls.handler.SSLOptions().VerifyServer = false;
    tls.client.Connect();
    expectFailure<EIdOpenSSLError>([&] { tls.readUntilClose(); },
                                   "Error reading with SSL.\nunexpected eof while reading");
  }
  TlsPeer peer(certs().serverCert(), certs().serverKey(), "echo");
  TlsClient tls(peer.port());
  std::vector<std::string> subjects;
  tls.handler.OnVerifyPeer = [&](TIdX509& certificate) {
    subjects.push_back(certificate.SubjectName() + " by " + certificate.IssuerName());
    return subjects.size() < 2;  // refuses the server's own certificate
  };
  expectFailure<EIdOSSLConnectError>([&] { tls.client.Connect(); }, "Error connecting with SSL.\n");
  EXPECT_EQ(subjects, (std::vector<std::string>{"/CN=Test Root by /CN=Test Root",
                                                "/CN=localhost by /CN=Test Root"}));
}

TEST_F(SslTransport, EndsOfTheStream) {
  struct Case {
    const char* mode;
    const char* data;  // nullptr: the read fails
    const char* error;
  };
  const Case cases[] = {
      {"close-notify", "hello", ""},
      // An end between records without close_notify ends the stream like a close.
      {"plain-eof", "hello", ""},
      // A record in pieces is waited for within the read timeout.
      {"trickle", "hello world", ""},
      {"cut", nullptr, "Error reading with SSL.\nunexpected eof while reading"},
      {"tamper", nullptr, "Error reading with SSL.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TlsPeer peer(certs().serverCert(), certs().serverKey(), c.mode);
    TlsClient tls(peer.port(), "localhost", 2000);
    tls.client.Connect();
    if (c.data != nullptr) {
      EXPECT_EQ(tls.readUntilClose(), c.data);
      EXPECT_THROW(tls.client.ReadLine(), EIdConnClosedGracefully);
    } else {
      expectFailure<EIdOpenSSLError>([&] { tls.readUntilClose(); }, c.error);
    }
  }
}

TEST_F(SslTransport, WaitsAreBoundedByTheReadTimeout) {
  {
    SCOPED_TRACE("half a record");
    TlsPeer peer(certs().serverCert(), certs().serverKey(), "stall");
    TlsClient tls(peer.port(), "localhost", 300);
    tls.client.Connect();
    StringStream body;
    EXPECT_THROW(tls.client.ReadStream(body, 11), EIdReadTimeout);
  }
  {
    SCOPED_TRACE("a peer that reads nothing");
    TlsPeer peer(certs().serverCert(), certs().serverKey(), "sink");
    TlsClient tls(peer.port(), "localhost", 300);
    tls.client.Connect();
    const std::string block(1 << 20, 'x');
    expectFailure<EIdOpenSSLError>(
        [&] {
          for (int i = 0; i < 256; ++i) tls.client.Write(block);
        },
        "Error writing with SSL.\nThe peer took no data within 300 ms.");
  }
  {
    SCOPED_TRACE("a peer that never answers the handshake");
    test::LoopbackServer server(Script().end(Ending::Hold));
    TlsClient tls(server.port(), "localhost", 300);
    expectFailure<EIdOSSLConnectError>(
        [&] { tls.client.Connect(); },
        "Error connecting with SSL.\nThe handshake did not complete within 300 ms.");
  }
}

// The connection's deadline ends every wait of the TLS layer too, however long its own
// timeouts are: the handshake, a record that never completes, a peer that takes nothing,
// records that keep coming.
TEST_F(SslTransport, TheDeadlineEndsEveryWait) {
  const auto expectTimeout = [](const std::function<void()>& call) {
    expectFailure<EIdCallTimeout>(call, "The call took longer than 0.3 seconds.");
  };
  {
    SCOPED_TRACE("a handshake nobody answers");
    test::LoopbackServer server(Script().end(Ending::Hold));
    TlsClient tls(server.port(), "localhost", 0);
    tls.client.SetDeadline(TIdDeadline::After(300));
    expectTimeout([&] { tls.client.Connect(); });
  }
  {
    SCOPED_TRACE("half a record");
    TlsPeer peer(certs().serverCert(), certs().serverKey(), "stall");
    TlsClient tls(peer.port(), "localhost", 0);
    tls.client.Connect();
    tls.client.SetDeadline(TIdDeadline::After(300));
    StringStream body;
    expectTimeout([&] { tls.client.ReadStream(body, 11); });
  }
  {
    SCOPED_TRACE("a peer that reads nothing");
    TlsPeer peer(certs().serverCert(), certs().serverKey(), "sink");
    TlsClient tls(peer.port(), "localhost", 0);
    tls.client.Connect();
    tls.client.SetDeadline(TIdDeadline::After(300));
    const std::string block(1 << 20, 'x');
    expectTimeout([&] {
      for (int i = 0; i < 1024; ++i) tls.client.Write(block);
    });
  }
  {
    SCOPED_TRACE("endless records");
    TlsPeer peer(certs().serverCert(), certs().serverKey(), "reply", {"--then", "endless"});
    TlsClient tls(peer.port(), "localhost", 0);
    tls.client.Connect();
    tls.client.Write("POST / HTTP/1.0\r\n\r\n");
    tls.client.SetDeadline(TIdDeadline::After(300));
    expectTimeout([&] {
      StringStream body;
      while (true) {
        body.setSize(0);
        tls.client.ReadStream(body, 1 << 20);
      }
    });
  }
}

TEST_F(SslTransport, PeersThatDoNotSpeakTls) {
  struct Case {
    const char* name;
    Script script;
  };
  const Case cases[] = {
      {"plain HTTP", Script().send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")},
      {"closes at once", Script().end(Ending::Close)},
      {"resets", Script().end(Ending::Reset)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackServer server(c.script);
    TlsClient tls(server.port());
    expectFailure<EIdOSSLConnectError>([&] { tls.client.Connect(); },
                                       "Error connecting with SSL.\n");
  }
}

TEST_F(SslTransport, WritingToAResetPeerIsASocketError) {
  TlsPeer peer(certs().serverCert(), certs().serverKey(), "reset");
  TlsClient tls(peer.port());
  tls.client.Connect();
  const std::string block(64 << 10, 'x');
  try {
    for (int i = 0; i < 1000; ++i) tls.client.Write(block);
    ADD_FAILURE() << "the writes did not fail";
  } catch (const EIdSocketError& error) {
    EXPECT_EQ(error.LastError(), 10054) << error.what();
  } catch (const EIdConnClosedGracefully&) {
  }
}

TEST_F(SslTransport, PassThroughMovesPlainBytesUntilTlsIsSwitchedOn) {
  TlsPeer peer(certs().serverCert(), certs().serverKey(), "echo");
  TlsClient tls(peer.port());
  tls.handler.SetPassThrough(true);
  tls.client.Connect();
  EXPECT_FALSE(tls.handler.TlsActive());
  tls.handler.SetPassThrough(false);
  ASSERT_TRUE(tls.handler.TlsActive());
  tls.client.WriteLine("inside");
  EXPECT_EQ(tls.client.ReadLine(), "inside");
}

TEST_F(SslTransport, ContextSettingsThatCannotBeUsed) {
  struct Case {
    const char* name;
    void (*change)(TIdSSLOptions& options);
    const char* message;
  };
  const Case cases[] = {
      {"root file", [](TIdSSLOptions& o) { o.RootCertFile = "/nonexistent/root.pem"; },
       "Could not load root certificate."},
      {"certificate", [](TIdSSLOptions& o) { o.CertFile = "/nonexistent/cert.pem"; },
       "Could not load certificate."},
      {"key of another certificate",
       [](TIdSSLOptions& o) {
         o.CertFile = certs().serverCert();
         o.KeyFile = certs().strayKey();
       },
       "Could not load key, check password."},
      {"cipher list", [](TIdSSLOptions& o) { o.CipherList = "NO-SUCH-CIPHER"; },
       "SetCipher failed."},
      {"method", [](TIdSSLOptions& o) { o.Method = static_cast<TIdSSLVersion>(7); },
       "Error geting SSL method."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackServer server(Script().end(Ending::Hold));
    TlsClient tls(server.port());
    c.change(tls.handler.SSLOptions());
    expectFailure<EIdOpenSSLError>([&] { tls.client.Connect(); }, c.message);
    EXPECT_FALSE(tls.client.IsConnected());
  }
}

// Roots that cannot be loaded are the failure reported, whatever the server does meanwhile:
// sends its chain, or drops the connection before any chain could be checked.
TEST_F(SslTransport, RootsThatCannotBeLoadedAreReportedWhateverTheServerDoes) {
  const std::string empty = certs().directory() + "/empty.pem";
  std::ofstream(empty).flush();
  const std::string rootFiles[] = {
      "/nonexistent/root.pem",
      certs().directory(),  // a folder: no file to read
      empty,
      certs().serverKey(),  // PEM, but no certificate
  };
  const Ending endings[] = {Ending::Close, Ending::Reset};
  for (const std::string& rootFile : rootFiles) {
    SCOPED_TRACE(rootFile);
    {
      SCOPED_TRACE("a TLS server");
      TlsPeer peer(certs().serverCert(), certs().serverKey(), "echo");
      TlsClient tls(peer.port());
      tls.handler.SSLOptions().RootCertFile = rootFile;
      expectFailure<EIdOSSLLoadingRootCertError>([&] { tls.client.Connect(); },
                                                 "Could not load root certificate.");
    }
    for (const Ending ending : endings) {
      SCOPED_TRACE(ending == Ending::Close ? "closed before the handshake" : "reset before it");
      test::LoopbackServer server(Script().end(ending));
      TlsClient tls(server.port());
      tls.handler.SSLOptions().RootCertFile = rootFile;
      // The server's end has arrived before the first handshake step.
      tls.handler.OnBeforeConnect = [](TIdSSLIOHandlerSocket& handler) {
        EXPECT_TRUE(handler.Readable(5000));
      };
      expectFailure<EIdOSSLLoadingRootCertError>([&] { tls.client.Connect(); },
                                                 "Could not load root certificate.");
      EXPECT_FALSE(tls.client.IsConnected());
    }
  }
}

// A resumed session shows no certificate. So it is offered only to the origin it came from
// (behind a tunnel the origin's port, not the proxy's) under the verification settings its
// certificate was checked with; any change makes a full handshake whose certificate the
// callback sees.
TEST_F(SslTransport, ASessionIsResumedOnlyForItsOriginAndVerification) {
  TlsPeer peer(certs().serverCert(), certs().serverKey(), "https");
  TlsClient tls(peer.port());
  const std::string sameRoot = certs().directory() + "/same-root.pem";
  std::filesystem::copy_file(certs().caFile(), sameRoot,
                             std::filesystem::copy_options::overwrite_existing);
  int certificatesSeen = 0;
  const auto counting = [&certificatesSeen](TIdX509&) {
    ++certificatesSeen;
    return true;
  };
  tls.handler.OnVerifyPeer = counting;
  // As behind a tunnel: the connection goes elsewhere than the origin's port.
  tls.handler.SetTlsPort(8443);
  struct Step {
    const char* name;
    std::function<void()> change;
    bool resumed;
  };
  const Step steps[] = {
      {"first connection", [] {}, false},
      {"same origin and settings", [] {}, true},
      {"another origin port, same connection", [&] { tls.handler.SetTlsPort(9443); }, false},
      {"same again", [] {}, true},
      {"another origin name, same connection", [&] { tls.handler.SetTlsHostName("127.0.0.1"); },
       false},
      {"another root file", [&] { tls.handler.SSLOptions().RootCertFile = sameRoot; }, false},
      {"another verification mode",
       [&] { tls.handler.SSLOptions().VerifyMode = sslvrfPeer | sslvrfFailIfNoPeerCert; }, false},
      {"same again", [] {}, true},
      {"the callback assigned anew", [&] { tls.handler.OnVerifyPeer = counting; }, false},
      {"same again", [] {}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    certificatesSeen = 0;
    tls.client.Connect();
    tls.client.Write("POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n");
    // Not read to its end: the server ends without close_notify, which spoils the session.
    EXPECT_EQ(tls.client.ReadLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(tls.handler.SessionResumed(), step.resumed);
    EXPECT_EQ(certificatesSeen > 0, !step.resumed) << certificatesSeen;
    tls.client.Disconnect();
  }
}

TEST_F(SslTransport, ClientCertificateWithPasswordProtectedKey) {
  const std::string key = certs().directory() + "/client-protected.key";
  ASSERT_EQ(test::runProgram({"openssl", "pkey", "-in", certs().serverKey(), "-aes128", "-passout",
                              "pass:secret", "-out", key},
                             30000),
            0);
  for (const std::string password : {"secret", "wrong"}) {
    SCOPED_TRACE(password);
    TlsPeer peer(certs().serverCert(), certs().serverKey(), "sni");
    TlsClient tls(peer.port());
    tls.handler.SSLOptions().CertFile = certs().serverCert();
    tls.handler.SSLOptions().KeyFile = key;
    tls.handler.OnGetPassword = [&](std::string& text) { text = password; };
    if (password == "secret") {
      tls.client.Connect();
      EXPECT_EQ(tls.readUntilClose(), "sni=localhost\n");
    } else {
      expectFailure<EIdOSSLLoadingKeyError>([&] { tls.client.Connect(); },
                                            "Could not load key, check password.");
    }
  }
}

// Loading happens once per process, so a missing library is shown in a child process.
TEST(SslTransportDeathTest, MissingLibraryFailsAfterTheTcpConnect) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv(kSslLibraryVariable, "/nonexistent/libssl.so.3", 1);
  EXPECT_EXIT(
      {
        test::LoopbackServer server(Script().end(Ending::Hold));
        {
          // Plain bytes need no library.
          TlsClient plain(server.port());
          plain.handler.SetPassThrough(true);
          plain.client.Connect();
          if (!plain.client.IsConnected()) std::_Exit(3);
        }
        test::LoopbackServer tlsServer(Script().end(Ending::Hold));
        TlsClient tls(tlsServer.port());
        try {
          tls.client.Connect();
        } catch (const EIdOSSLCouldNotLoadSSLLibrary& error) {
          // Waits for the server's thread to take the connection; the bound only keeps a
          // broken case from hanging.
          const auto start = Clock::now();
          while (tlsServer.acceptedCount() == 0 && millisecondsSince(start) < 30000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          const bool connected = tlsServer.acceptedCount() == 1;
          std::_Exit(std::string(error.what()) == "Could not load SSL library." && connected ? 0
                                                                                             : 2);
        }
        std::_Exit(1);
      },
      testing::ExitedWithCode(0), "");
  ::unsetenv(kSslLibraryVariable);
}

}  // namespace
}  // namespace td
