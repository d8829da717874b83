#include "net/call_abort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "net/net_exception.h"
#include "net/stack.h"
#include "net/tcp_client.h"
#include "support/loopback_server.h"

namespace td {
namespace {

using namespace std::chrono_literals;
using Server = test::LoopbackServer;

// Generous: each bound only keeps a broken abort from hanging the run.
constexpr auto kHangGuard = 30s;

// Runs a blocking call on its own thread under an abort, as the program's worker does, and
// hands back how it ended: "" when it returned, else the text of what it raised.
std::future<std::string> callUnder(TIdCallAbort& abort, std::function<void()> call) {
  return std::async(std::launch::async, [&abort, call = std::move(call)] {
    TIdCallAbortScope scope(abort);
    try {
      call();
      return std::string();
    } catch (const EIdCallAborted& error) {
      return std::string("aborted: ") + error.what();
    } catch (const std::exception& error) {
      return std::string("other: ") + error.what();
    }
  });
}

template <typename Condition>
bool waitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class CallAbortTest : public testing::Test {
 protected:
  void SetUp() override { descriptors_ = test::openDescriptorCount(); }
  void TearDown() override {
    EXPECT_EQ(test::openDescriptorCount(), descriptors_) << "a descriptor leaked";
  }

  int descriptors_ = 0;
};

TEST_F(CallAbortTest, AbortWakesAReadThatWouldWaitForEver) {
  // Declared first, so that a failing test ends the server (and with it the call) before
  // waiting for the call.
  TIdCallAbort abort;
  std::future<std::string> outcome;
  Server server(Server::Script().expect("ping").end(Server::Ending::Hold));
  outcome = callUnder(abort, [&] {
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.port());
    client.SetReadTimeout(0);  // no limit: only the abort ends the wait
    client.Connect();
    client.Write("ping");
    client.ReadLine();
  });
  ASSERT_TRUE(waitUntil([&] { return server.receivedSoFar() == "ping"; }));
  abort.Abort();
  ASSERT_EQ(outcome.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(outcome.get(), "aborted: The call was aborted.");
  EXPECT_EQ(server.received(), "ping");  // the peer saw the connection end
}

TEST_F(CallAbortTest, AbortEndsAConnectStillPending) {
  TIdCallAbort abort;
  std::atomic<bool> connecting{false};
  std::future<std::string> outcome;
  test::UnansweredPort unanswered;
  if (!unanswered.pending()) GTEST_SKIP() << "the loopback backlog did not fill";
  outcome = callUnder(abort, [&] {
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(unanswered.port());
    connecting = true;
    client.Connect(kWaitForever);
  });
  ASSERT_TRUE(waitUntil([&] { return connecting.load(); }));
  // The abort may come before the socket is open or while the connect waits; both end it.
  abort.Abort();
  ASSERT_EQ(outcome.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(outcome.get(), "aborted: The call was aborted.");
}

TEST_F(CallAbortTest, AnAbortedCallOpensNoFurtherSocket) {
  TIdCallAbort abort;
  abort.Abort();
  abort.Abort();  // as often as anyone likes
  auto outcome = callUnder(abort, [] {
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(9);
    client.Connect();
  });
  EXPECT_EQ(outcome.get(), "aborted: The call was aborted.");

  // Without a scope, or under another abort, sockets open as ever.
  Server server(Server::Script().send("hello\n"));
  TIdCallAbort other;
  auto fresh = callUnder(other, [&] {
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.port());
    client.SetReadTimeout(5000);
    client.Connect();
    if (client.ReadLine() != "hello") throw std::runtime_error("wrong line");
  });
  EXPECT_EQ(fresh.get(), "");
  EXPECT_EQ(TIdCallAbort::Current(), nullptr);
}

TEST_F(CallAbortTest, AStepThatCannotBeWokenIsLeftBehind) {
  TIdCallAbort abort;
  EXPECT_EQ(abort.RunUnblockable([] { return std::string("10.0.0.1"); }), "10.0.0.1");
  try {
    abort.RunUnblockable([]() -> std::string { throw std::runtime_error("no such host"); });
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "no such host");
  }

  // A lookup stuck at a silent name server: the call ends at the abort, the step later.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto stepEnded = std::make_shared<std::promise<void>>();
  std::future<void> ended = stepEnded->get_future();
  std::atomic<bool> started{false};
  auto outcome = std::async(std::launch::async, [&] {
    try {
      abort.RunUnblockable([released, stepEnded, &started] {
        started = true;
        released.wait();
        stepEnded->set_value();
        return std::string("too late");
      });
      return std::string("returned");
    } catch (const EIdCallAborted&) {
      return std::string("aborted");
    }
  });
  ASSERT_TRUE(waitUntil([&] { return started.load(); }));
  abort.Abort();
  ASSERT_EQ(outcome.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(outcome.get(), "aborted");
  release->set_value();
  EXPECT_EQ(ended.wait_for(kHangGuard), std::future_status::ready);
}

// A call carries both: whichever comes first ends it, each with its own error.
TEST_F(CallAbortTest, TheDeadlineAndTheAbortEndTheCallTogether) {
  TIdCallAbort abort;
  std::future<std::string> aborted;
  std::future<std::string> timedOut;
  Server server({Server::Script().expect("ping").end(Server::Ending::Hold),
                 Server::Script().expect("ping").end(Server::Ending::Hold)});
  const auto readForEver = [&](int deadlineMs) {
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.port());
    client.SetReadTimeout(0);
    client.SetDeadline(TIdDeadline::After(deadlineMs));
    client.Connect();
    client.Write("ping");
    client.ReadLine();
  };
  aborted = callUnder(abort, [&] { readForEver(30000); });
  ASSERT_TRUE(waitUntil([&] { return server.receivedSoFar(0) == "ping"; }));
  abort.Abort();
  ASSERT_EQ(aborted.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(aborted.get(), "aborted: The call was aborted.");

  TIdCallAbort untouched;
  timedOut = callUnder(untouched, [&] { readForEver(300); });
  ASSERT_EQ(timedOut.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(timedOut.get(), "other: The call took longer than 0.3 seconds.");

  // A lookup stuck at a silent name server is left behind at the deadline too.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  try {
    untouched.RunUnblockable(
        [released] {
          released.wait();
          return std::string("too late");
        },
        TIdDeadline::After(100));
    ADD_FAILURE() << "no error";
  } catch (const EIdCallTimeout& error) {
    EXPECT_EQ(error.LimitMs(), 100);
  }
  release->set_value();
}

}  // namespace
}  // namespace td
