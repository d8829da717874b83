#pragma once

#include "platform/exception.h"

namespace td {

// Misuse of XML-RPC values: a getter on the wrong type, a missing key, a cycle.
class EXmlRpcError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace td
