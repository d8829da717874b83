// Large replies built from a small input, which the other targets' inputs never reach: the
// input's first bytes give a nesting depth and a repeat count, the rest is a fragment of
// XML, and the reply is that fragment repeated up to 128 KiB inside that many open arrays.
// The parser may raise the system's own exceptions, but must never crash, hang or take
// memory beyond libFuzzer's limits, and must never walk a value it builds for a cycle
// (that walk once made depth times width quadratic).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/exception.h"
#include "xmlrpc/rpc_client_parser.h"
#include "xmlrpc/rpc_nesting.h"

namespace {

// Enough for a thousand levels and thousands of containers beside them; the cycle walk is
// counted, so a walk shows at any size. Larger replies only slow the sanitizer, whose strstr
// measures the whole rest of the text on every comment.
constexpr std::size_t kMostBytes = std::size_t{128} << 10;
constexpr std::string_view kOpen = "<value><array><data>";
constexpr std::string_view kClose = "</data></array></value>";

std::string buildReply(const std::uint8_t* data, std::size_t size) {
  const std::size_t depth = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % 1001;
  const std::size_t repeats = (static_cast<std::size_t>(data[2]) << 8 | data[3]) * 16 + 1;
  const std::string_view fragment(reinterpret_cast<const char*>(data + 4), size - 4);
  std::string reply = "<?xml version=\"1.0\"?><methodResponse><params><param>";
  for (std::size_t i = 0; i < depth; ++i) reply += kOpen;
  const std::size_t closing = depth * kClose.size() + 64;
  for (std::size_t i = 0; i < repeats && reply.size() + fragment.size() + closing <= kMostBytes;
       ++i) {
    reply += fragment;
  }
  for (std::size_t i = 0; i < depth; ++i) reply += kClose;
  reply += "</param></params></methodResponse>";
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::string reply = buildReply(data, size);
  const std::uint64_t walked = td::cycleCheckVisits();
  td::TRpcClientParser parser;
  try {
    parser.Parse(reply);
  } catch (const td::Exception&) {
  }
  if (td::cycleCheckVisits() != walked) std::abort();
  return 0;
}
