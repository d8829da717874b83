// Connections kept between calls: which replies leave a connection for the next call, that
// the requests on it are the same bytes as on new connections, that a call is made again only
// when its method is declared repeatable and nothing of the reply came, and that every other
// failure after the request left says the call may have run.
#include <gtest/gtest.h>

#include <thread>

#include "net/call_abort.h"
#include "net/connection_intercept.h"
#include "net/net_exception.h"
#include "support/child_process.h"
#include "support/loopback_server.h"
#include "xmlrpc/rpc_client.h"
#include "xmlrpc/rpc_error.h"

namespace td {
namespace {

using test::LoopbackServer;
using Ending = LoopbackServer::Ending;
using Script = LoopbackServer::Script;

const std::string kRequestEnd = "</methodCall>";

std::string reply(const std::string& head, const std::string& body) {
  return head + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kResponse =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><i4>7</i4></value>"
    "</param></params></methodResponse>";
const std::string kKeptReply = reply("HTTP/1.1 200 OK", kResponse);

// Counts the connections a client opens, over TCP and TLS alike.
class ConnectCounter {
 public:
  ConnectCounter() {
    intercept_.OnConnect = [this](TIdConnectionIntercept&) { ++connects_; };
  }
  TIdConnectionIntercept* intercept() { return &intercept_; }
  int connects() const { return connects_; }

 private:
  TIdConnectionIntercept intercept_;
  int connects_ = 0;
};

class KeptConnections : public testing::Test {
 protected:
  void SetUp() override {
    client_.setHostName("127.0.0.1");
    client_.setEndPoint("/rpc");
    client_.setReadTimeout(10000);
  }
  // The integer the call returned.
  int call(int port, std::string_view method = "m") {
    client_.setHostPort(port);
    client_.addParam("caf\xC3\xA9");
    client_.setMethodName(method);
    EXPECT_FALSE(client_.Execute()) << client_.getErrorMessage();
    return client_.getResult()->GetAsInteger();
  }
  // The message of the EXmlRpcOutcomeUnknown the call raised ("" for none).
  std::string uncertainCall(int port, std::string_view method = "m") {
    try {
      call(port, method);
    } catch (const EXmlRpcOutcomeUnknown& error) {
      return error.what();
    }
    ADD_FAILURE() << "no EXmlRpcOutcomeUnknown";
    return "";
  }
  static std::size_t requestCount(const std::string& received) {
    std::size_t count = 0;
    for (std::size_t at = received.find(kRequestEnd); at != std::string::npos;
         at = received.find(kRequestEnd, at + 1)) {
      ++count;
    }
    return count;
  }
  TRPCClient client_;
};

TEST_F(KeptConnections, CallsShareOneConnectionAndSendTheSameBytes) {
  EXPECT_TRUE(client_.getKeepConnection());
  // One call on a client that keeps nothing gives the bytes every call must send.
  LoopbackServer single(Script().expect(kRequestEnd).send(kKeptReply).end(Ending::Hold));
  client_.setKeepConnection(false);
  EXPECT_EQ(call(single.port()), 7);
  std::string request = single.received();
  ASSERT_NE(request.find("Connection: Keep-Alive\r\n"), std::string::npos) << request;

  client_.setKeepConnection(true);
  LoopbackServer kept(Script()
                          .answer(kRequestEnd, kKeptReply)
                          .answer(kRequestEnd, kKeptReply)
                          .answer(kRequestEnd, kKeptReply)
                          .end(Ending::Hold));
  // Only the Host field names the other server's port.
  const std::string host = "Host: 127.0.0.1:";
  request.replace(request.find(host + std::to_string(single.port())),
                  host.size() + std::to_string(single.port()).size(),
                  host + std::to_string(kept.port()));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call(kept.port()), 7);
  client_.CloseConnection();
  EXPECT_EQ(kept.acceptedCount(), 1u);
  EXPECT_EQ(kept.received(), request + request + request);
}

// The first connection answers every request it gets and stays open; the second one is there
// for a client that does not keep the first.
TEST_F(KeptConnections, TheReplyDecidesWhetherTheConnectionStays) {
  struct Case {
    const char* name;
    std::string head;  // status line and header lines without the length
    bool closeDelimited;
    bool kept;
  };
  const Case cases[] = {
      {"HTTP/1.1", "HTTP/1.1 200 OK", false, true},
      {"HTTP/1.1 with close", "HTTP/1.1 200 OK\r\nConnection: close", false, false},
      {"HTTP/1.1 with Close in other case", "HTTP/1.1 200 OK\r\nConnection:  Close ", false, false},
      {"HTTP/1.0", "HTTP/1.0 200 OK", false, false},
      {"HTTP/1.0 with keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive", false, true},
      {"HTTP/1.1 read until close", "HTTP/1.1 200 OK", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first =
        c.closeDelimited ? c.head + "\r\n\r\n" + kResponse : reply(c.head, kResponse);
    Script firstConnection = Script().answer(kRequestEnd, first);
    if (c.closeDelimited) {
      firstConnection.end(Ending::Close);
    } else {
      firstConnection.answer(kRequestEnd, first).end(Ending::Hold);
    }
    LoopbackServer server(
        {firstConnection, Script().answer(kRequestEnd, kKeptReply).end(Ending::Hold)});
    EXPECT_EQ(call(server.port()), 7);
    EXPECT_EQ(call(server.port()), 7);
    client_.CloseConnection();
    EXPECT_EQ(server.acceptedCount(), c.kept ? 1u : 2u);
  }
}

// A kept connection the server closed while it was idle is found before the request goes
// out, and replaced: the call, whatever its method, is made once, on the new connection.
TEST_F(KeptConnections, AConnectionClosedWhileIdleIsReplacedBeforeTheRequest) {
  LoopbackServer server({Script().answer(kRequestEnd, kKeptReply).end(Ending::Close),
                         Script().answer(kRequestEnd, kKeptReply).end(Ending::Hold)});
  EXPECT_EQ(call(server.port(), "account.transfer"), 7);
  EXPECT_EQ(requestCount(server.received(0)), 1u);  // returns once the server has closed it
  EXPECT_EQ(call(server.port(), "account.transfer"), 7);
  client_.CloseConnection();
  EXPECT_EQ(server.acceptedCount(), 2u);
  EXPECT_EQ(requestCount(server.received(1)), 1u);
}

// The server answers the first call and keeps the connection, then reads the second call in
// full and closes or resets the connection without answering, as a server that crashes or
// restarts after acting would. The client cannot tell that from a close while idle: a method
// not declared repeatable is sent once and fails, saying the call may have run; a declared
// one is made again, once, on a new connection.
TEST_F(KeptConnections, OnlyARepeatableCallIsMadeAgainAfterTheServerReadIt) {
  struct Case {
    const char* name;
    Ending ending;
    bool declared;
  };
  const Case cases[] = {
      {"closed, undeclared", Ending::Close, false},
      {"reset, undeclared", Ending::Reset, false},
      {"closed, declared", Ending::Close, true},
      {"reset, declared", Ending::Reset, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.setRepeatableMethods({"td.getDongleRecord"});
    const std::string method = c.declared ? "td.getDongleRecord" : "account.transfer";
    LoopbackServer server(
        {Script().answer(kRequestEnd, kKeptReply).answer(kRequestEnd, "").end(c.ending),
         Script().answer(kRequestEnd, kKeptReply).end(Ending::Hold)});
    EXPECT_EQ(call(server.port(), method), 7);
    if (c.declared) {
      EXPECT_EQ(call(server.port(), method), 7);
    } else {
      const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/rpc";
      EXPECT_EQ(uncertainCall(server.port(), method)
                    .find("The request to " + url +
                          " was sent, but no complete reply came "
                          "back ("),
                0u);
    }
    client_.CloseConnection();
    EXPECT_EQ(requestCount(server.received(0)), 2u);
    EXPECT_EQ(server.acceptedCount(), c.declared ? 2u : 1u);
    if (c.declared) {
      EXPECT_EQ(requestCount(server.received(1)), 1u);
    }
  }
}

// A call that went out on a new connection, one that met a timeout, and one whose reply had
// begun are never made again, repeatable or not: each says the call may have run.
TEST_F(KeptConnections, NeverMadeAgainOnANewConnectionAfterATimeoutOrOnceTheReplyBegan) {
  client_.setRepeatableMethods({"m"});
  client_.setReadTimeout(1000);
  struct Case {
    const char* name;
    Script first;
    int answeredCalls;  // before the one that fails
  };
  const Case cases[] = {
      {"a new connection", Script().answer(kRequestEnd, "").end(Ending::Close), 0},
      {"a timeout",
       Script().answer(kRequestEnd, kKeptReply).answer(kRequestEnd, "").end(Ending::Hold), 1},
      {"the head begun",
       Script()
           .answer(kRequestEnd, kKeptReply)
           .answer(kRequestEnd, "HTTP/1.1 2")
           .end(Ending::Close),
       1},
      {"the body cut short",
       Script()
           .answer(kRequestEnd, kKeptReply)
           .answer(kRequestEnd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<?xml")
           .end(Ending::Close),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({c.first, Script().answer(kRequestEnd, kKeptReply).end(Ending::Hold)});
    for (int i = 0; i < c.answeredCalls; ++i) EXPECT_EQ(call(server.port()), 7);
    EXPECT_NE(uncertainCall(server.port()).find(": the server may or may not have run the call."),
              std::string::npos);
    client_.CloseConnection();
    EXPECT_EQ(server.acceptedCount(), 1u);
  }
}

TEST_F(KeptConnections, ASettingThatChangesTheConnectionOpensANewOne) {
  ConnectCounter counter;
  client_.setIntercept(counter.intercept());
  LoopbackServer other(Script().answer(kRequestEnd, kKeptReply).end(Ending::Hold));
  std::vector<Script> scripts(
      5,
      Script().answer(kRequestEnd, kKeptReply).answer(kRequestEnd, kKeptReply).end(Ending::Hold));
  LoopbackServer server(scripts);
  const int port = server.port();
  struct Step {
    const char* name;
    std::function<void()> change;
    int port;
    bool newConnection;
  };
  const Step steps[] = {
      {"first call", [] {}, port, true},
      {"timeouts, credentials and size limit",
       [&] {
         client_.setReadTimeout(9000);
         client_.setConnectTimeout(9000);
         client_.setCallTimeout(60000);
         client_.setBasicAuthEnabled(true);
         client_.setBasicAuthUserName("someone");
         client_.setMaxReplySize(1 << 20);
       },
       port, false},
      {"another port", [] {}, other.port(), true},
      {"back to the first port", [] {}, port, true},
      {"the host by another name", [&] { client_.setHostName("localhost"); }, port, true},
      {"TLS settings while TLS is off", [&] { client_.setSSLRootCertFile("/nowhere.pem"); }, port,
       false},
      {"a proxy password", [&] { client_.setProxyBasicAuthPassword("x"); }, port, true},
      {"keeping switched off", [&] { client_.setKeepConnection(false); }, port, true},
  };
  int expected = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(call(step.port), 7);
    if (step.newConnection) ++expected;
    EXPECT_EQ(counter.connects(), expected);
  }
  // Without keeping, each call closes its connection at once.
  const std::string last = server.received(4);
  EXPECT_EQ(last.find(kRequestEnd), last.rfind(kRequestEnd)) << last;
}

// A kept connection opened by a call on one thread is used by the next call on another, whose
// abort must reach it; an aborted call leaves nothing half used behind.
TEST_F(KeptConnections, TheNextCallsAbortReachesAKeptConnection) {
  LoopbackServer server({Script()
                             .answer(kRequestEnd, kKeptReply)
                             .answer(kRequestEnd, "HTTP/1.1 200 OK\r\n")
                             .end(Ending::Hold),
                         Script().answer(kRequestEnd, kKeptReply).end(Ending::Hold)});
  const auto onWorker = [&](const std::function<void(TIdCallAbort&)>& work) {
    auto abort = std::make_unique<TIdCallAbort>();
    std::thread worker([&] {
      TIdCallAbortScope scope(*abort);
      work(*abort);
    });
    worker.join();
    // The abort dies with its call, as the program's does; the kept socket must not point
    // at it any more.
  };
  onWorker([&](TIdCallAbort&) { EXPECT_EQ(call(server.port()), 7); });
  // The second call hangs in the middle of the reply's head until the first thread aborts.
  std::string message;
  onWorker([&](TIdCallAbort& abort) {
    std::thread aborter([&] {
      for (int i = 0; i < 1000 && server.receivedSoFar().rfind(kRequestEnd) ==
                                      server.receivedSoFar().find(kRequestEnd);
           ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      abort.Abort();
    });
    client_.addParam(1);
    client_.setMethodName("m");
    try {
      client_.Execute();
    } catch (const EIdException& error) {
      message = error.what();
    }
    aborter.join();
  });
  EXPECT_EQ(message, "The call was aborted.");
  // The next call opens a new connection rather than read the rest of the aborted reply.
  onWorker([&](TIdCallAbort&) { EXPECT_EQ(call(server.port()), 7); });
  EXPECT_EQ(server.acceptedCount(), 2u);
}

}  // namespace
}  // namespace td
