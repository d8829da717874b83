/*
 * Builds the message of the exception raised when a request went out but no whole reply came back,
 * and keeps the original failure as its cause.
 */
#include "xmlrpc/rpc_error.h"

#include <utility>

namespace td {

EXmlRpcOutcomeUnknown::EXmlRpcOutcomeUnknown(const std::string& url, const std::exception& failure,
                                             std::exception_ptr cause)
    : EIdException(""), cause_(std::move(cause)) {
  // Trailing periods and line breaks are cut so the reason reads cleanly inside the parentheses:
  // "Connection reset.\n" becomes "Connection reset".
  std::string reason = failure.what();
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
  setMessage("The request to " + url + " was sent, but no complete reply came back (" + reason +
             "): the server may or may not have run the call.");
}

}  // namespace td
