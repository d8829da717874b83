// Connections kept between calls: which replies leave a connection for the next call, that
// the requests on it are the same bytes as on new connections, the one retry after the server
// closed a kept connection, and no retry once any of the reply has arrived.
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
  int call(int port) {
    client_.setHostPort(port);
    client_.addParam("caf\xC3\xA9");
    client_.setMethodName("m");
    EXPECT_FALSE(client_.Execute()) << client_.getErrorMessage();
    return client_.getResult()->GetAsInteger();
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

// A server may close a kept connection at any moment between calls. Found before the request
// goes out, or only when the reply's first byte fails to come, the call is made once more on
// a new connection, which gets exactly one request.
TEST_F(KeptConnections, ARequestTheServerNeverAnsweredIsMadeOnceMore) {
  struct Case {
    const char* name;
    Script first;
  };
  const Case cases[] = {
      {"closed while idle", Script().answer(kRequestEnd, kKeptReply).end(Ending::Close)},
      {"closed as the request arrives",
       Script().answer(kRequestEnd, kKeptReply).answer(kRequestEnd, "").end(Ending::Close)},
      {"reset as the request arrives",
       Script().answer(kRequestEnd, kKeptReply).answer(kRequestEnd, "").end(Ending::Reset)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({c.first, Script().answer(kRequestEnd, kKeptReply).end(Ending::Hold)});
    EXPECT_EQ(call(server.port()), 7);
    EXPECT_EQ(call(server.port()), 7);
    client_.CloseConnection();
    EXPECT_EQ(server.acceptedCount(), 2u);
    const std::string retried = server.received(1);
    EXPECT_EQ(retried.find(kRequestEnd), retried.rfind(kRequestEnd)) << "more than one request";
  }
}

// Once a byte of the reply has come the server may have acted on the request: the failure
// goes to the caller, and no second connection is opened.
TEST_F(KeptConnections, NoRetryOnceTheReplyHasBegun) {
  const std::string cutShort[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<?xml",
      "HTTP/1.1 2",
  };
  for (const std::string& partial : cutShort) {
    SCOPED_TRACE(partial);
    LoopbackServer server(
        {Script().answer(kRequestEnd, kKeptReply).answer(kRequestEnd, partial).end(Ending::Close),
         Script().answer(kRequestEnd, kKeptReply).end(Ending::Hold)});
    EXPECT_EQ(call(server.port()), 7);
    client_.setHostPort(server.port());
    client_.addParam(1);
    client_.setMethodName("m");
    EXPECT_THROW(client_.Execute(), EIdException);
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
