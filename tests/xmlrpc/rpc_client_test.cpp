#include "xmlrpc/rpc_client.h"

#include <gtest/gtest.h>

#include <memory>

#include "http/http.h"
#include "net/net_exception.h"
#include "platform/date_time.h"
#include "support/child_process.h"
#include "support/loopback_server.h"
#include "support/tls_peer.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_function.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

using test::LoopbackServer;
using Script = LoopbackServer::Script;

const char* const kAccessCode = "m37kd&8q2wz-4<t9bx";

// The connection settings the program uses, pointed at a local port.
void pointAtKeyService(TRPCClient& client, int port) {
  client.setHostName("127.0.0.1");
  client.setHostPort(port);
  client.setEndPoint("/tdkeys/xmlserver.php");
  client.setBasicAuthEnabled(true);
  client.setBasicAuthUserName("T4k8Pwmre27gNbz6");
  client.setBasicAuthPassword("mxQ48K-7+2h$p91C3&");
  client.setReadTimeout(10000);
}

class KeyServiceCalls : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ =
        new test::ReadyServer({"python3", test::sourcePath("tools/keyservice/keyservice.py")});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override { pointAtKeyService(client_, service_->port()); }

  bool call(const char* method, int key = -1) {
    client_.addParam(kAccessCode);
    if (key >= 0) client_.addParam(key);
    client_.setMethodName(method);
    return client_.Execute();
  }

  static test::ReadyServer* service_;
  TRPCClient client_;
};

test::ReadyServer* KeyServiceCalls::service_ = nullptr;

TEST_F(KeyServiceCalls, RecordAndCataloguesArriveAsStructs) {
  ASSERT_FALSE(call("td.getDongleRecord", 1));
  RpcStructPtr record = client_.getResultAsStruct();
  EXPECT_EQ(record->GetKeys("keyno")->GetAsInteger(), 1);
  EXPECT_EQ(record->GetKeys("TRYOUTFEATURES")->GetAsString(), "4294967295");

  ASSERT_FALSE(call("td.getTryoutFeaturesList"));
  RpcStructPtr tryout = client_.getResultAsStruct();
  ASSERT_EQ(tryout->Count(), 10);
  EXPECT_EQ(tryout->GetItems(2)->GetAsString(), "Caf\xC3\xA9 layouts");
  EXPECT_EQ(tryout->GetItems(4)->GetAsString(), "");  // an empty caption is kept in its place
  EXPECT_EQ(tryout->GetItems(8)->GetAsString(), "\xE2\x82\xAC currency pack");

  ASSERT_FALSE(call("td.getNonTryoutFeaturesList"));
  EXPECT_EQ(client_.getResultAsStruct()->Count(), 34);
}

// The service writes an empty string as <string/>, as PHP's extension does: the member
// stays, with its empty text, and the members after it keep their places.
TEST_F(KeyServiceCalls, EmptyStringsWrittenAsEmptyElementsKeepTheirPlace) {
  TRpcCaller caller;
  caller.HostName = "127.0.0.1";
  caller.HostPort = service_->port();
  caller.EndPoint = "/tdkeys/xmlserver.php";
  caller.BasicAuth = true;
  caller.UserName = "T4k8Pwmre27gNbz6";
  caller.Password = "mxQ48K-7+2h$p91C3&";
  auto request = std::make_shared<TRpcFunction>();
  request->AddItem(kAccessCode);
  request->AddItem(10);
  request->SetObjectMethod("td.getDongleRecord");
  const std::string body = caller.Post(request->GetRequestXML());
  EXPECT_NE(body.find("<value><string/></value>"), std::string::npos) << body;
  caller.Parse(body);
  const RpcStructPtr record = caller.RpcResult()->GetAsStruct();
  EXPECT_EQ(record->GetKeys("nontryoutfeatures")->GetAsString(), "");
  EXPECT_EQ(record->GetKeys("tryoutfeatures")->GetAsString(), "1023");
  EXPECT_EQ(record->GetKeys("note")->GetAsString(), "");

  ASSERT_FALSE(call("td.getTryoutFeaturesList"));
  const RpcStructPtr tryout = client_.getResultAsStruct();
  EXPECT_EQ(tryout->GetItems(4)->GetAsString(), "");
  EXPECT_EQ(tryout->GetItems(5)->GetAsString(), "Scheduler");
}

TEST_F(KeyServiceCalls, FaultsErrorMembersAndWrongCredentials) {
  EXPECT_TRUE(call("td.getDongleRecord", 4));
  EXPECT_EQ(client_.getErrorMessage(), "Key 4 has been withdrawn by the maker");
  EXPECT_EQ(client_.getResult()->GetErrorCode(), 4);

  ASSERT_FALSE(call("td.getDongleRecord", 6));
  EXPECT_EQ(client_.getResultAsStruct()->GetKeys("Error")->GetAsString(),
            "KEY 6 IS NOT REGISTERED");

  ASSERT_FALSE(call("td.getDongleRecord", 7));
  EXPECT_TRUE(client_.getResult()->IsArray());
  EXPECT_THROW(client_.getResultAsStruct(), EXmlRpcError);

  client_.setBasicAuthPassword("wrong");
  try {
    call("td.getDongleRecord", 1);
    FAIL();
  } catch (const EIdHTTPProtocolException& error) {
    EXPECT_STREQ(error.what(), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(error.ReplyErrorCode(), 401);
  }
  // The failed call is gone and the last result is still the array.
  EXPECT_TRUE(client_.getResult()->IsArray());
  EXPECT_THROW(client_.Execute(), EXmlRpcError);
}

class EchoCalls : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    echo_ = new test::ReadyServer({"python3", test::sourcePath("tests/support/echo_server.py")});
  }
  static void TearDownTestSuite() {
    delete echo_;
    echo_ = nullptr;
  }
  void SetUp() override {
    client_.setHostName("127.0.0.1");
    client_.setHostPort(echo_->port());
    client_.setEndPoint("/RPC2");
    client_.setReadTimeout(20000);
  }
  RpcResultPtr echo() {
    client_.setMethodName("echo");
    EXPECT_FALSE(client_.Execute()) << client_.getErrorMessage();
    return client_.getResult();
  }

  static test::ReadyServer* echo_;
  TRPCClient client_;
};

test::ReadyServer* EchoCalls::echo_ = nullptr;

TEST_F(EchoCalls, ScalarsComeBackUnchanged) {
  for (std::int32_t value : {0, -1, INT32_MAX, INT32_MIN}) {
    client_.addParam(value);
    EXPECT_EQ(echo()->GetAsInteger(), value);
  }
  for (double value : {0.5, -1e-7, 1.5e300, 123456789.125}) {
    client_.addParam(value);
    EXPECT_DOUBLE_EQ(echo()->GetAsFloat(), value);
  }
  for (bool value : {true, false}) {
    client_.addParam(value);
    EXPECT_EQ(echo()->GetAsBoolean(), value);
  }
  const DateTime when = encodeDate(2024, 1, 31) + encodeTime(8, 5, 9, 0);
  client_.addParamDateTime(when);
  EXPECT_EQ(echo()->GetAsDateTime(), when);
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC <tag> & \"quotes\" 'apostrophe'";
  client_.addParam(text);
  EXPECT_EQ(echo()->GetAsString(), text);
}

TEST_F(EchoCalls, LargeAndNestedValues) {
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  client_.addParamBase64Str(data);
  EXPECT_EQ(echo()->GetAsBase64Str(), data);

  auto inner = std::make_shared<TRpcArray>();
  inner->AddItem("x");
  inner->AddItem(2);
  auto value = std::make_shared<TRpcStruct>();
  value->AddItem("list", RpcArrayPtr(inner));
  value->AddItem("n\xC3\xA4me", true);
  auto outer = std::make_shared<TRpcArray>();
  outer->AddItem(RpcStructPtr(value));
  client_.addParam(RpcArrayPtr(outer));
  const RpcArrayPtr back = echo()->GetAsArray();
  const RpcStructPtr member = back->GetItems(0)->GetAsStruct();
  EXPECT_EQ(member->GetKeys("list")->GetAsArray()->GetItems(0)->GetAsString(), "x");
  EXPECT_TRUE(member->GetKeys("N\xC3\x84ME")->GetAsBoolean());

  auto many = std::make_shared<TRpcArray>();
  for (int i = 0; i < 10000; ++i) many->AddItem(i);
  client_.addParam(RpcArrayPtr(many));
  const RpcArrayPtr manyBack = echo()->GetAsArray();
  ASSERT_EQ(manyBack->Count(), 10000);
  EXPECT_EQ(manyBack->GetItems(9999)->GetAsInteger(), 9999);
}

TEST_F(EchoCalls, CallsNeverMixTheirParameters) {
  client_.addParam(1);
  client_.setMethodName("first");  // replaced by the second name
  client_.setMethodName("echoAll");
  ASSERT_FALSE(client_.Execute());
  client_.addParam(2);
  client_.setMethodName("echoAll");
  ASSERT_FALSE(client_.Execute());
  const RpcArrayPtr values = client_.getResult()->GetAsArray();
  ASSERT_EQ(values->Count(), 1);
  EXPECT_EQ(values->GetItems(0)->GetAsInteger(), 2);
}

// A service URL with an IPv6 address reaches Python's server on ::1, with or without the
// brackets in the host name.
TEST(Ipv6Calls, ThePythonServerOnTheIPv6Loopback) {
  if (!test::ipv6LoopbackAvailable()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  const test::ReadyServer echo(
      {"python3", test::sourcePath("tests/support/echo_server.py"), "::1"});
  for (const char* host : {"::1", "[::1]"}) {
    SCOPED_TRACE(host);
    TRPCClient client;
    client.setHostName(host);
    client.setHostPort(echo.port());
    client.setEndPoint("/RPC2");
    client.setReadTimeout(10000);
    client.addParam("over IPv6");
    client.setMethodName("echo");
    ASSERT_FALSE(client.Execute()) << client.getErrorMessage();
    EXPECT_EQ(client.getResult()->GetAsString(), "over IPv6");
  }
}

// Calls the echo server through the proxy with the proxy user name and password.
void pointThroughProxy(TRPCClient& client, int echoPort, int proxyPort, const std::string& user,
                       const std::string& password) {
  client.setHostName("127.0.0.1");
  client.setHostPort(echoPort);
  client.setEndPoint("/RPC2");
  client.setReadTimeout(10000);
  client.setProxyName("127.0.0.1");
  client.setProxyPort(proxyPort);
  client.setProxyBasicAuthEnabled(true);
  client.setProxyBasicAuthUserName(user);
  client.setProxyBasicAuthPassword(password);
}

TEST(ProxyCalls, ThroughARealProxyWithBasicAuthentication) {
  const test::ReadyServer echo({"python3", test::sourcePath("tests/support/echo_server.py")});
  test::TinyProxy proxy("proxyuser", "proxypass");
  TRPCClient client;
  pointThroughProxy(client, echo.port(), proxy.port(), "proxyuser", "proxypass");
  for (const char* text : {"through the proxy", "again, kept or not as the proxy likes"}) {
    client.addParam(text);
    client.setMethodName("echo");
    ASSERT_FALSE(client.Execute());
    EXPECT_EQ(client.getResult()->GetAsString(), text);
  }

  // Wrong credentials: the proxy refuses and closes at once, often before it has read the
  // body, so the refusal may arrive as its status line or as a reset.
  client.setProxyBasicAuthPassword("wrong");
  client.addParam(1);
  client.setMethodName("echo");
  EXPECT_THROW(client.Execute(), EIdException);
}

// squid asking for Basic and for Digest: both answered, a wrong password refused as 407.
TEST(ProxyCalls, ThroughSquidWithBasicAndDigestAuthentication) {
  const test::ReadyServer echo({"python3", test::sourcePath("tests/support/echo_server.py")});
  for (const auto scheme : {test::SquidProxy::Scheme::Basic, test::SquidProxy::Scheme::Digest}) {
    SCOPED_TRACE(scheme == test::SquidProxy::Scheme::Basic ? "Basic" : "Digest");
    const test::SquidProxy proxy("proxyuser", "proxy pass", scheme);
    TRPCClient client;
    pointThroughProxy(client, echo.port(), proxy.port(), "proxyuser", "proxy pass");
    for (const char* text : {"through the proxy", "and again"}) {
      client.addParam(text);
      client.setMethodName("echo");
      ASSERT_FALSE(client.Execute()) << client.getErrorMessage();
      EXPECT_EQ(client.getResult()->GetAsString(), text);
    }
    client.setProxyBasicAuthPassword("wrong");
    client.addParam(1);
    client.setMethodName("echo");
    try {
      client.Execute();
      ADD_FAILURE();
    } catch (const EIdHTTPProtocolException& error) {
      EXPECT_EQ(error.ReplyErrorCode(), 407);
    }
  }
}

class CallerEdges : public testing::Test {
 protected:
  void SetUp() override {
    client_.setHostName("127.0.0.1");
    client_.setEndPoint("/rpc");
    client_.setReadTimeout(5000);
  }
  bool callOnce(const LoopbackServer& server) {
    client_.setHostPort(server.port());
    client_.addParam("caf\xC3\xA9");
    client_.setMethodName("m");
    return client_.Execute();
  }
  TRPCClient client_;
};

TEST_F(CallerEdges, RepliesThatAreNoDocument) {
  struct Case {
    std::string body;
    const char* message;
  };
  const Case cases[] = {
      {"", "The xml-rpc server returned a empty response"},
      {"<html><body>Service down</body></html>", "Invalid payload received from xml-rpc server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    LoopbackServer server(Script()
                              .expect("</methodCall>\r\n\r\n")
                              .send("HTTP/1.0 200 OK\r\nContent-Length: " +
                                    std::to_string(c.body.size()) + "\r\n\r\n" + c.body));
    EXPECT_TRUE(callOnce(server));
    EXPECT_EQ(client_.getErrorMessage(), c.message);
  }
}

TEST_F(CallerEdges, RequestGoesOutAsUtf8) {
  LoopbackServer server(Script().expect("</methodCall>\r\n\r\n").send("HTTP/1.0 200 OK\r\n\r\n"));
  callOnce(server);
  const std::string sent = server.received();
  EXPECT_NE(sent.find("<value><string>caf\xC3\xA9</string></value>"), std::string::npos);
  const std::size_t body = sent.find("\r\n\r\n") + 4;
  EXPECT_NE(sent.find("Content-Length: " + std::to_string(sent.size() - body)), std::string::npos);
}

// Text that is not UTF-8 would reach the server as something else: the call is refused
// before it connects.
TEST_F(CallerEdges, TextThatIsNotUtf8IsRefusedUnsent) {
  LoopbackServer server(Script().expect("</methodCall>\r\n\r\n").send("HTTP/1.0 200 OK\r\n\r\n"));
  client_.setHostPort(server.port());
  client_.addParam(
      "Stra\xDF"
      "e");
  client_.setMethodName("m");
  try {
    client_.Execute();
    FAIL() << "sent";
  } catch (const EXmlRpcError& error) {
    EXPECT_NE(error.message().find("not valid UTF-8"), std::string::npos) << error.message();
    EXPECT_NE(error.message().find("<string>Stra\""), std::string::npos) << error.message();
  }
  EXPECT_EQ(server.acceptedCount(), 0u);
}

TEST_F(CallerEdges, CredentialsGoOutAsUtf8) {
  LoopbackServer server(
      Script()
          .expect("</methodCall>")
          .send("HTTP/1.0 200 OK\r\n\r\n<?xml version='1.0'?><methodResponse><params><param><value>"
                "<i4>1</i4></value></param></params></methodResponse>"));
  client_.setBasicAuthEnabled(true);
  client_.setBasicAuthUserName("J\xC3\xBCrgen");
  client_.setBasicAuthPassword("\xCF\x80\xE2\x82\xAC");
  EXPECT_FALSE(callOnce(server)) << client_.getErrorMessage();
  EXPECT_NE(server.received().find("Authorization: Basic SsO8cmdlbjrPgOKCrA==\r\n"),
            std::string::npos);
}

// The server read the call, so it may have run it: the timeout says so.
TEST_F(CallerEdges, SilentServerEndsInTheReadTimeout) {
  client_.setReadTimeout(300);
  LoopbackServer server(Script().expect("</methodCall>").end(LoopbackServer::Ending::Hold));
  try {
    callOnce(server);
    FAIL() << "no error";
  } catch (const EXmlRpcOutcomeUnknown& error) {
    EXPECT_THROW(std::rethrow_exception(error.Cause()), EIdReadTimeout);
  }
}

// A result taken from the client has no other owner, neither the client nor its parser, so
// it may leave for another thread.
TEST_F(CallerEdges, ATakenResultHasNoOtherOwner) {
  const std::string body =
      "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>a"
      "</name><value>x</value></member></struct></value></param></params></methodResponse>";
  LoopbackServer server(Script()
                            .expect("</methodCall>")
                            .send("HTTP/1.0 200 OK\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body));
  ASSERT_FALSE(callOnce(server));
  RpcResultPtr result = client_.takeResult();
  EXPECT_EQ(result.use_count(), 1);
  EXPECT_THROW(client_.getResult(), EXmlRpcError);
  const RpcStructPtr record = result->GetAsStruct();
  result.reset();
  EXPECT_EQ(record.use_count(), 1);
}

TEST_F(CallerEdges, EnormousReplyIsRefused) {
  client_.setMaxReplySize(1000);
  const std::string body(5000, 'x');
  LoopbackServer server(Script()
                            .expect("</methodCall>\r\n\r\n")
                            .send("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + body));
  try {
    callOnce(server);
    FAIL();
  } catch (const EXmlRpcError& error) {
    EXPECT_NE(std::string(error.what()).find("larger than 1000 bytes"), std::string::npos);
  }
}

// Peers that never stop: the reply head's limits, the reply cap, the error body's window and
// the call's deadline end them the same over plain TCP and over TLS.
class HostileReplies : public testing::TestWithParam<bool> {
 protected:
  struct Case {
    const char* name;
    std::string reply;  // sent first
    std::string fill;   // then again and again ("" over TLS: random bytes)
    bool trickle;       // one byte of fill every 100 ms instead
    std::string error;  // the call's error; PORT stands for the port
  };

  // The message of what the call raised, or "no error".
  std::string call(const Case& c) {
    const bool tls = GetParam();
    std::unique_ptr<LoopbackServer> plain;
    std::unique_ptr<test::TlsPeer> secure;
    int port = 0;
    if (tls) {
      const test::TestCertificates& certs = test::sharedCertificates();
      std::vector<std::string> arguments{"--reply", escaped(c.reply),
                                         "--fill",  escaped(c.fill),
                                         "--then",  c.trickle ? "trickle" : "endless"};
      secure = std::make_unique<test::TlsPeer>(certs.serverCert(), certs.serverKey(), "reply",
                                               arguments);
      port = secure->port();
      client_.setSSLEnabled(true);
      client_.setSSLRootCertFile(certs.caFile());
    } else {
      const std::string fill = c.fill.empty() ? std::string(16 << 10, '\x9F') : c.fill;
      plain = std::make_unique<LoopbackServer>(
          Script()
              .expect("</methodCall>")
              .send(c.reply)
              .sendForever(c.trickle ? fill.substr(0, 1) : fill, c.trickle ? 100 : 0));
      port = plain->port();
    }
    client_.setHostName("127.0.0.1");
    client_.setHostPort(port);
    client_.setEndPoint("/rpc");
    client_.setReadTimeout(0);  // no wait of its own: only the limits end these calls
    client_.setMaxReplySize(1 << 20);
    client_.setCallTimeout(1000);
    client_.addParam(1);
    client_.setMethodName("m");
    std::string message = "no error";
    try {
      client_.Execute();
    } catch (const EIdHTTPProtocolException& error) {
      message = std::string(error.what()) + " with " + std::to_string(error.BodyText().size()) +
                " bytes of body text";
    } catch (const Exception& error) {
      message = error.what();
    }
    if (plain) {
      EXPECT_TRUE(plain->clientLeftEarly()) << "the client read on";
    }
    std::string expected = c.error;
    for (std::size_t at = expected.find("PORT"); at != std::string::npos;
         at = expected.find("PORT", at)) {
      expected.replace(at, 4, std::to_string(port));
    }
    EXPECT_EQ(message, expected);
    return message;
  }

  static std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
    return out;
  }

  TRPCClient client_;
};

TEST_P(HostileReplies, EndAtTheirLimitOnEveryTransport) {
  const std::string scheme = GetParam() ? "https" : "http";
  const std::string slowReply = "The request to " + scheme +
                                "://127.0.0.1:PORT/rpc was sent, but no complete reply came back "
                                "(The call to 127.0.0.1:PORT took longer than 1 second): the "
                                "server may or may not have run the call.";
  const Case cases[] = {
      {"endless header lines", "HTTP/1.0 200 OK\r\n", "X-Filler: 0123456789abcdef\r\n", false,
       "The reply head from 127.0.0.1 is longer than 200 header lines or 64 KiB"},
      {"endless body", "HTTP/1.0 200 OK\r\n\r\n", "", false,
       "The reply from " + scheme + "://127.0.0.1:PORT/rpc is larger than 1048576 bytes"},
      {"endless error body", "HTTP/1.0 500 Oops\r\n\r\n", "", false,
       "HTTP/1.0 500 Oops with 65536 bytes of body text"},
      {"trickling body", "HTTP/1.0 200 OK\r\n\r\n<?xml", "abcdefgh", true, slowReply},
      {"trickling head", "HTTP/1.0 200 OK\r\n", "abcdefgh", true, slowReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    call(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, HostileReplies, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Tls" : "Tcp";
                         });

TEST(ClientUsage, ReadingBeforeAnyResultIsAnError) {
  TRPCClient client;
  EXPECT_EQ(client.getHostPort(), 80);
  EXPECT_EQ(client.getReadTimeout(), 30000);
  EXPECT_EQ(client.getConnectTimeout(), 10000);
  EXPECT_EQ(client.getCallTimeout(), 120000);
  EXPECT_THROW(client.getErrorMessage(), EXmlRpcError);
  EXPECT_THROW(client.getResultAsStruct(), EXmlRpcError);
  EXPECT_THROW(client.getResult(), EXmlRpcError);
  EXPECT_THROW(client.Execute(), EXmlRpcError);
}

TEST(CallerUrl, BuildsAndChecksTheTarget) {
  TRpcCaller caller;
  caller.HostName = "keys.tandrel.example";
  caller.EndPoint = "/tdkeys/xmlserver.php";
  EXPECT_EQ(caller.Url(), "http://keys.tandrel.example/tdkeys/xmlserver.php");
  caller.HostPort = 8080;
  EXPECT_EQ(caller.Url(), "http://keys.tandrel.example:8080/tdkeys/xmlserver.php");
  caller.SSLEnabled = true;
  caller.HostPort = 443;
  EXPECT_EQ(caller.Url(), "https://keys.tandrel.example/tdkeys/xmlserver.php");
  caller.HostPort = 80;
  EXPECT_EQ(caller.Url(), "https://keys.tandrel.example:80/tdkeys/xmlserver.php");
  caller.EndPoint = "";
  EXPECT_EQ(caller.Url(), "https://keys.tandrel.example:80");

  for (const char* endPoint : {"tdkeys", "/a b", "/a\r\nX: y"}) {
    caller.EndPoint = endPoint;
    EXPECT_THROW(caller.Url(), EXmlRpcError) << endPoint;
  }
  caller.EndPoint = "/RPC2";
  caller.SSLEnabled = false;
  caller.HostName = "::1";
  caller.HostPort = 8080;
  EXPECT_EQ(caller.Url(), "http://[::1]:8080/RPC2");
  caller.HostName = "[::1]";
  EXPECT_EQ(caller.Url(), "http://[::1]:8080/RPC2");
  caller.EndPoint = "/";
  caller.HostName = "host\tname";
  EXPECT_THROW(caller.Url(), EXmlRpcError);
}

}  // namespace
}  // namespace td
