/*
 * Tests TIdSocketHandle binding, connecting, readability and closing against real loopback
 * sockets. Bind uses the set port, or tries the client port range when the port is 0. It raises
 * distinct errors for a taken port, an out-of-range port and an invalid range. Other tests hold
 * ports with test::HeldPort to force each outcome, and count open descriptors to check that
 * closing and reallocating release them.
 */
#include "net/socket_handle.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <stdexcept>

#include "net/component.h"
#include "net/net_exception.h"
#include "support/loopback_server.h"

namespace td {
namespace {

// Three consecutive ports on 127.0.0.1, each held by a listening socket.
std::vector<std::unique_ptr<test::HeldPort>> holdThreeConsecutivePorts() {
  // Asks the system for a free port, then tries to hold the next two. The attempt starts over if
  // either is taken, or if the first port is above 65533 so that two more would not fit below
  // 65536. Each failed attempt's ports are released when its vector goes out of scope. After 50
  // failures an empty vector is returned, which the caller's size check rejects.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::vector<std::unique_ptr<test::HeldPort>> held;
    held.push_back(std::make_unique<test::HeldPort>(0, true));
    const int first = held.front()->port();
    if (first > 65533) continue;
    try {
      held.push_back(std::make_unique<test::HeldPort>(first + 1, true));
      held.push_back(std::make_unique<test::HeldPort>(first + 2, true));
      return held;
    } catch (const std::runtime_error&) {
    }
  }
  return {};
}

class SocketHandleTest : public testing::Test {
 protected:
  // Keeps a component, and with it the global stack, alive for each test.
  TIdComponent stackUser_;
  TIdSocketHandle handle_;
};

TEST_F(SocketHandleTest, BindTriesTheRangeFromTheTopDown) {
  auto held = holdThreeConsecutivePorts();
  ASSERT_EQ(held.size(), 3u);
  const int low = held[0]->port();

  // With all three ports held, every port in the range fails, so Bind throws the range error that
  // names both ends.
  handle_.AllocateSocket(SOCK_STREAM);
  handle_.SetIP("127.0.0.1");
  handle_.SetClientPortMin(low);
  handle_.SetClientPortMax(low + 2);
  try {
    handle_.Bind();
    FAIL() << "no error";
  } catch (const EIdCanNotBindPortInRange& error) {
    EXPECT_EQ(error.message(), "Can not bind in port range (" + std::to_string(low) + " - " +
                                   std::to_string(low + 2) + ")");
  }

  // Free the middle port: the search from the top finds it before the lowest one.
  held[1].reset();
  handle_.AllocateSocket(SOCK_STREAM);
  handle_.SetIP("127.0.0.1");
  // The range set above still applies with port 0, so Port() reports the freed middle port.
  handle_.SetPort(0);
  handle_.Bind();
  EXPECT_EQ(handle_.Port(), low + 1);
  EXPECT_EQ(handle_.IP(), "127.0.0.1");
}

TEST_F(SocketHandleTest, BindRejectsBadPortsAndRanges) {
  test::HeldPort taken(0, true);
  handle_.AllocateSocket(SOCK_STREAM);
  handle_.SetIP("127.0.0.1");
  handle_.SetPort(taken.port());
  try {
    handle_.Bind();
    FAIL() << "no error";
  } catch (const EIdCouldNotBindSocket& error) {
    EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
  }

  // 70000 is beyond the largest port, so Bind fails with a generic socket error that carries code
  // 10022 and its translated text.
  handle_.SetPort(70000);
  try {
    handle_.Bind();
    FAIL() << "no error";
  } catch (const EIdSocketError& error) {
    EXPECT_EQ(error.LastError(), 10022);
    EXPECT_STREQ(error.what(), "Socket Error # 10022\r\nInvalid argument.");
  }

  struct Range {
    int min;
    int max;
    const char* message;
  };
  // Each range is invalid: the minimum exceeds the maximum, the maximum is above 65535, or the
  // minimum is negative.
  const Range ranges[] = {{5002, 5000, "Invalid Port Range (5002 - 5000)"},
                          {65535, 65536, "Invalid Port Range (65535 - 65536)"},
                          {-3, 10, "Invalid Port Range (-3 - 10)"}};
  for (const Range& range : ranges) {
    SCOPED_TRACE(range.message);
    handle_.SetPort(0);
    handle_.SetClientPortMin(range.min);
    handle_.SetClientPortMax(range.max);
    try {
      handle_.Bind();
      FAIL() << "no error";
    } catch (const EIdInvalidPortRange& error) {
      EXPECT_STREQ(error.what(), range.message);
    }
  }
}

TEST_F(SocketHandleTest, ConnectRejectsAPortOutsideTheRange) {
  handle_.AllocateSocket(SOCK_STREAM);
  // 65536 and -1 lie outside the valid ports, so both Connect and ConnectWithTimeout throw.
  handle_.SetPeer("127.0.0.1", 65536);
  EXPECT_THROW(handle_.Connect(), EIdSocketError);
  handle_.SetPeer("127.0.0.1", -1);
  EXPECT_THROW(handle_.ConnectWithTimeout(100), EIdSocketError);
}

TEST_F(SocketHandleTest, ReadableWithoutASocketMeansClosed) {
  handle_.AllocateSocket(SOCK_STREAM);
  handle_.CloseSocket();
  EXPECT_FALSE(handle_.HandleAllocated());
  // With no socket allocated, Readable throws the graceful-close error instead of waiting.
  EXPECT_THROW(handle_.Readable(10), EIdConnClosedGracefully);
}

TEST_F(SocketHandleTest, ClosingAndReallocatingReleasesDescriptors) {
  const int before = test::openDescriptorCount();
  // Each AllocateSocket releases the previous descriptor, so twenty rounds followed by Reset(true)
  // leave the count where it started.
  for (int round = 0; round < 20; ++round) handle_.AllocateSocket(SOCK_STREAM);
  handle_.Reset(true);
  EXPECT_EQ(test::openDescriptorCount(), before);
}

}  // namespace
}  // namespace td
