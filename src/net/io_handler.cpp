/*
 * Default transport behaviour: ConnectTo does nothing, and TryReceive polls readiness before
 * receiving.
 */
#include "net/io_handler.h"

#include "net/net_exception.h"

namespace td {

void TIdIOHandler::ConnectTo(const std::string&, int, const std::string&, int, int, int, int) {}

void TIdIOHandler::CheckDeadline() const {
  if (deadline_.Passed()) throw EIdCallTimeout(deadline_.LimitMs());
}

std::int64_t TIdIOHandler::TryReceive(void* buffer, std::size_t length) {
  // Readable(0) does not wait, so Receive runs only when bytes or a close are already pending.
  return Readable(0) ? Receive(buffer, length) : kNothingYet;
}

}  // namespace td
