#pragma once

#include <exception>
#include <string>

#include "platform/exception.h"

namespace td {

// Misuse of XML-RPC values: a getter on the wrong type, a missing key, a cycle.
class EXmlRpcError : public Exception {
 public:
  using Exception::Exception;
};

// The request had left when the connection failed or ran out of time, before the whole reply
// came: the server may or may not have run the call, so it is not made again on its own.
// Cause() is that failure (a closed or reset connection, a TLS failure, a read or call
// timeout).
class EXmlRpcOutcomeUnknown : public EIdException {
 public:
  // url: where the request went; cause: the failure, as it was raised.
  EXmlRpcOutcomeUnknown(const std::string& url, const std::exception& failure,
                        std::exception_ptr cause);
  const std::exception_ptr& Cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

}  // namespace td
