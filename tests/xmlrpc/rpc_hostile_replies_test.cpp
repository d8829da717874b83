// Replies of 1, 4 and 16 MiB in the shapes a hostile server may send: the heap the parser
// takes and the work it does (blocks allocated, containers walked by the cycle check) must
// grow with the reply's size alone, whatever its depth. Work is counted, never timed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/heap_meter.h"
#include "support/hostile_replies.h"
#include "xmlrpc/rpc_client_parser.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_nesting.h"

namespace td {
namespace {

using test::HostileShape;

constexpr std::size_t kSmallest = std::size_t{1} << 20;
// The heap a parse may take for each byte of reply: a value takes at most about thirty
// times the bytes of its densest form ("<value/>").
constexpr std::size_t kMostBytesPerByte = 32;

struct Measure {
  std::size_t replyBytes = 0;
  test::HeapUse heap;
  std::uint64_t cycleWalk = 0;
  std::string outcome;  // the result's type, an error result's code or the exception's text
};

std::string outcomeOf(const TRpcClientParser& parser) {
  const RpcResultPtr result = parser.RpcResult();
  if (result->IsError()) return "error " + std::to_string(result->GetErrorCode());
  switch (result->GetDataType()) {
    case dtArray:
      return "array";
    case dtStruct:
      return "struct";
    case dtString:
      return "string";
    default:
      return "type " + std::to_string(result->GetDataType());
  }
}

Measure measure(HostileShape shape, std::size_t bytes) {
  Measure m;
  const std::string reply = test::hostileReply(shape, bytes);
  m.replyBytes = reply.size();
  const std::uint64_t walkedBefore = cycleCheckVisits();
  test::HeapMeter meter;
  {
    TRpcClientParser parser;
    meter.start();
    try {
      parser.Parse(reply);
      m.outcome = outcomeOf(parser);
    } catch (const EXmlRpcError& error) {
      m.outcome = error.message();
    }
    m.heap = meter.stop();
  }
  m.cycleWalk = cycleCheckVisits() - walkedBefore;
  return m;
}

double ratio(std::size_t larger, std::size_t smaller) {
  return static_cast<double>(larger) / static_cast<double>(smaller == 0 ? 1 : smaller);
}

TEST(RpcHostileReplies, MemoryAndWorkFollowTheReplySize) {
  const struct {
    HostileShape shape;
    const char* outcome;
  } expected[] = {
      {HostileShape::DeepTimesWide, "array"},       {HostileShape::DeepChains, "array"},
      {HostileShape::OpenRun, "error 601"},         {HostileShape::References, "string"},
      {HostileShape::QuotesInCdata, "string"},      {HostileShape::WideStruct, "struct"},
      {HostileShape::NamesWithoutValues, "struct"}, {HostileShape::TinyValues, "array"},
  };
  ASSERT_EQ(std::size(expected), test::hostileShapes().size());
  for (const auto& info : test::hostileShapes()) {
    SCOPED_TRACE(info.name);
    Measure m[3];
    for (int i = 0; i < 3; ++i) m[i] = measure(info.shape, kSmallest << (2 * i));
    for (const Measure& one : m) {
      EXPECT_EQ(one.outcome, expected[static_cast<int>(info.shape)].outcome);
      EXPECT_LE(one.heap.peakBytes, kMostBytesPerByte * one.replyBytes);
      // The parser builds from the leaves up: no value it adds is walked for a cycle.
      EXPECT_EQ(one.cycleWalk, 0u);
    }
    for (int i = 1; i < 3; ++i) {
      const double heap = ratio(m[i].heap.peakBytes, m[i - 1].heap.peakBytes);
      const double work = ratio(m[i].heap.allocations, m[i - 1].heap.allocations);
      std::printf("%-18s %4zu KiB / %4zu KiB: heap %.2f (%zu bytes), allocations %.2f (%zu)\n",
                  info.name, m[i].replyBytes >> 10, m[i - 1].replyBytes >> 10, heap,
                  m[i].heap.peakBytes, work, m[i].heap.allocations);
      // Four times the reply, about four times the heap and the work; depth times width
      // would give sixteen.
      EXPECT_LE(heap, 6.0);
      EXPECT_LE(work, 6.0);
    }
  }
}

}  // namespace
}  // namespace td
