// Parses arbitrary reply bodies: the parser may raise the system's own exceptions for
// malformed replies, but nothing else may leave it, it must never crash or hang, and a parser
// reused after any earlier reply must give what a fresh one gives.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/exception.h"
#include "xmlrpc/rpc_client_parser.h"

namespace {

// The result's type, or none when the parse raised.
std::optional<td::TDataType> parseWith(td::TRpcClientParser& parser, const std::string& body) {
  try {
    parser.Parse(body);
  } catch (const td::Exception&) {
    return std::nullopt;
  }
  if (!parser.RpcResult()) std::abort();
  return parser.RpcResult()->GetDataType();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static td::TRpcClientParser reused;
  const std::string body(reinterpret_cast<const char*>(data), size);
  td::TRpcClientParser fresh;
  if (parseWith(reused, body) != parseWith(fresh, body)) std::abort();
  return 0;
}
