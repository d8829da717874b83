/*
 * Tests TIdStack, the shared socket layer, covering the following. Address parsing and formatting,
 * and IPv6 recognition with the address family it implies. The mapping of platform errno and
 * resolver codes to the transport's codes, and the message text for each code. Host resolution
 * shortcuts and select over descriptor lists. And the rule that the global stack returned by
 * GStack() exists only while at least one TIdComponent does, which is why the tests that use the
 * stack create a component first.
 */
#include "net/stack.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>

#include "net/component.h"
#include "net/net_exception.h"
#include "net/stack_posix.h"
#include "support/loopback_server.h"

namespace td {
namespace {

TEST(StackAddress, ParseIPAcceptsOneToFourParts) {
  struct Case {
    const char* text;
    bool valid;
    std::uint32_t address;
  };
  // A text of one to four parts is accepted, and the last part fills all remaining bytes. So
  // "10.65536" puts 10 in the top byte and 65536 = 0x010000 in the lower three, and "192.168.257"
  // puts 257 = 0x0101 in the last two. A part too large for the bytes left, a trailing dot, a
  // sign, a space or a fifth part makes the text invalid.
  const Case cases[] = {
      {"127.0.0.1", true, 0x7F000001},
      {"3232235777", true, 0xC0A80101},
      {"10.65536", true, 0x0A010000},
      {"192.168.257", true, 0xC0A80101},
      {"0.0.0.0", true, 0},
      {"4294967295", true, 0xFFFFFFFF},
      {"256.1.1.1", false, 0},
      {"a.b.c.d", false, 0},
      {"1.2.3.4.5", false, 0},
      {"4294967296", false, 0},
      {"10.16777216", false, 0},
      {"1.2.65536", false, 0},
      {"1.2.3.", false, 0},
      {"", false, 0},
      {"-1.2.3.4", false, 0},
      {"1. 2.3.4", false, 0},
      {"010.1.1.1", true, 0x0A010101},  // decimal, never octal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::uint32_t> address = TIdStack::ParseIP(c.text);
    EXPECT_EQ(address.has_value(), c.valid);
    if (address && c.valid) {
      EXPECT_EQ(*address, c.address);
    }
  }
  // AddressToText writes a host-order value as a dotted quad: 0xC0 is 192 and 0xA8 is 168, so
  // 0xC0A80101 is 192.168.1.1.
  EXPECT_EQ(TIdStack::AddressToText(0xC0A80101), "192.168.1.1");
  try {
    TIdStack::TextToAddress("1.2.3.x");
    FAIL() << "no error";
  } catch (const EIdInvalidIPAddress& error) {
    EXPECT_STREQ(error.what(), "1.2.3.x is not a valid IP address.");
  }
}

TEST(StackErrors, MessagesCarryTheCodeAndItsText) {
  // Each message is "Socket Error # " and the code, then CRLF and the table's text, kept exactly,
  // including the trailing space for 10035 and no final period for 10066. A code missing from the
  // table, like 5, gets an empty text.
  EXPECT_EQ(TIdStack::TranslateSocketError(10061), "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(TIdStack::TranslateSocketError(10035),
            "Socket Error # 10035\r\nOperation would block. ");
  EXPECT_EQ(TIdStack::TranslateSocketError(10066), "Socket Error # 10066\r\nDirectory not empty");
  EXPECT_EQ(TIdStack::TranslateSocketError(11001), "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(TIdStack::TranslateSocketError(5), "Socket Error # 5\r\n");
}

TEST(StackErrors, PlatformErrorsMapToTheTransportCodes) {
  struct Case {
    int error;
    int code;
  };
  // MapErrno folds several errno values into one code, such as EPIPE and ECONNRESET both to 10054.
  // An errno with no entry, like EIO, is returned unchanged.
  const Case cases[] = {
      {ECONNREFUSED, 10061}, {EPIPE, 10054},     {ECONNRESET, 10054}, {ENOMEM, 10055},
      {EAGAIN, 10035},       {ENFILE, 10024},    {EMFILE, 10024},     {EPERM, 10013},
      {EACCES, 10013},       {ETIMEDOUT, 10060}, {EADDRINUSE, 10048}, {EINPROGRESS, 10036},
      {EHOSTUNREACH, 10065}, {EIO, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(TIdStackPosix::MapErrno(c.error), c.code);
  }
  // Resolver failures are mapped separately: EAI_NONAME and EAI_FAIL give 11001 and EAI_AGAIN
  // gives 11002. EAI_SYSTEM defers to the errno passed as the second argument.
  EXPECT_EQ(TIdStackPosix::MapLookupError(EAI_NONAME, 0), 11001);
  EXPECT_EQ(TIdStackPosix::MapLookupError(EAI_FAIL, 0), 11001);
  EXPECT_EQ(TIdStackPosix::MapLookupError(EAI_AGAIN, 0), 11002);
  EXPECT_EQ(TIdStackPosix::MapLookupError(EAI_SYSTEM, EMFILE), 10024);
}

TEST(StackErrors, CheckForSocketErrorIgnoresListedCodesAndRaisesOthers) {
  TIdComponent user;
  TIdStack& stack = *GStack();
  // A zero result is no failure, so false is returned and nothing is raised.
  EXPECT_FALSE(stack.CheckForSocketError(0));
  char byte = 0;
  // A receive on a descriptor that is no socket fails with a code of the table.
  const std::int64_t failed = stack.Receive(-1, &byte, 1, 0);
  // With the failing code in the ignore list, CheckForSocketError returns true instead of
  // throwing, and LastError keeps the code.
  EXPECT_TRUE(stack.CheckForSocketError(failed, {kSocketErrorBadFile}));
  EXPECT_EQ(stack.LastError(), kSocketErrorBadFile);
  try {
    // Without an ignore list the same failure throws an EIdSocketError that carries the code and
    // its table text.
    stack.CheckForSocketError(stack.Receive(-1, &byte, 1, 0));
    FAIL() << "no error";
  } catch (const EIdSocketError& error) {
    EXPECT_EQ(error.LastError(), 10009);
    EXPECT_STREQ(error.what(), "Socket Error # 10009\r\nBad file number.");
  }
}

TEST(StackLifetime, ExistsWhileAnyComponentDoes) {
  const int before = TIdComponent::InstanceCount();
  // GStack() is null only when no component exists, so a component left over from another test
  // would make the checks below meaningless.
  ASSERT_EQ(before, 0) << "another test left a component alive";
  EXPECT_EQ(GStack(), nullptr);
  auto first = std::make_unique<TIdComponent>();
  TIdStack* stack = GStack();
  ASSERT_NE(stack, nullptr);
  auto second = std::make_unique<TIdComponent>();
  // Destroying one of two components keeps the same stack. Only the last destruction frees it.
  first.reset();
  EXPECT_EQ(GStack(), stack);
  second.reset();
  EXPECT_EQ(GStack(), nullptr);
}

TEST(StackResolve, LocalhostAndAddressesNeedNoLookup) {
  TIdComponent user;
  TIdStack& stack = *GStack();
  // localhost matches in any letter case, and literal addresses come back as they are, with a
  // bracketed IPv6 address losing its brackets, so none of these needs a name server.
  EXPECT_EQ(stack.ResolveHost("localhost"), "127.0.0.1");
  EXPECT_EQ(stack.ResolveHost("LocalHost"), "127.0.0.1");
  EXPECT_EQ(stack.ResolveHost("10.1.2.3"), "10.1.2.3");
  EXPECT_EQ(stack.ResolveHost("::1"), "::1");
  EXPECT_EQ(stack.ResolveHost("2001:db8::7"), "2001:db8::7");
  EXPECT_EQ(stack.ResolveHost("[::1]"), "::1");
}

// IPv6 addresses count as addresses, written without brackets; the socket's family follows.
TEST(StackAddress, IPv6AddressesAndTheirFamily) {
  // Valid forms include the all-zero "::" and an IPv4 tail. A zone suffix, brackets, nine groups,
  // a non-hex digit or a triple colon are rejected, and any rejected text falls back to AF_INET.
  for (const char* text :
       {"::1", "::", "2001:db8::1", "fe80::1:2:3:4", "::ffff:10.1.2.3", "1:2:3:4:5:6:7:8"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(TIdStack::IsIPv6(text));
    EXPECT_TRUE(TIdStack::IsIP(text));
    EXPECT_EQ(TIdStack::AddressFamily(text), AF_INET6);
  }
  for (const char* text :
       {"", "[::1]", "::1%lo", "1:2:3:4:5:6:7:8:9", "::g", "10.1.2.3", "host", ":::1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(TIdStack::IsIPv6(text));
    EXPECT_EQ(TIdStack::AddressFamily(text), AF_INET);
  }
  EXPECT_TRUE(TIdStack::IsIP("10.1.2.3"));
  EXPECT_FALSE(TIdStack::IsIP("[::1]"));
}

TEST(StackWait, SelectKeepsTheReadySocketsAndCapsTheSetSize) {
  TIdComponent user;
  TIdStack& stack = *GStack();
  test::HeldPort quiet(0, true);
  test::HeldPort busy(0, true);
  test::HeldPort connector(0, false);
  // A pending connection makes a listening socket readable.
  ASSERT_EQ(stack.Connect(connector.descriptor(), "127.0.0.1", busy.port()), 0);
  // Select rewrites each list to hold only the ready descriptors and returns how many there are.
  std::vector<TIdStackSocketHandle> readList = {quiet.descriptor(), busy.descriptor()};
  EXPECT_EQ(stack.Select(&readList, nullptr, nullptr, 1000), 1);
  EXPECT_EQ(readList, std::vector<TIdStackSocketHandle>{busy.descriptor()});

  readList = {quiet.descriptor()};
  // With nothing pending, the 20 ms wait ends with 0 and an emptied list.
  EXPECT_EQ(stack.Select(&readList, nullptr, nullptr, 20), 0);
  EXPECT_TRUE(readList.empty());

  // 65 entries exceed the set size the stack accepts, so Select throws even with a zero timeout.
  // Copies of one descriptor each count.
  std::vector<TIdStackSocketHandle> tooMany(65, quiet.descriptor());
  try {
    stack.Select(&tooMany, nullptr, nullptr, 0);
    FAIL() << "no error";
  } catch (const EIdStackSetSizeExceeded& error) {
    EXPECT_STREQ(error.what(), "Set Size Exceeded.");
  }
}

}  // namespace
}  // namespace td
