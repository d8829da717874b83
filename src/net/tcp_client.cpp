/*
 * Connects the client to its host and port, first creating and installing an owned socket handler
 * when none is set. If any connect step fails, the socket is closed again. ConnectAndReadAll
 * builds on Connect and the connection's read and disconnect calls.
 */
#include "net/tcp_client.h"

#include <memory>

#include "net/io_handler_socket.h"
#include "net/net_exception.h"

namespace td {

void TIdTCPClient::NotifyConnected() {
  if (OnConnected) OnConnected(*this);
}

void TIdTCPClient::Connect(int timeout) {
  if (IOHandler() == nullptr) {
    auto handler = std::make_unique<TIdIOHandlerSocket>();
    // The connect steps report through the client's own status handler.
    handler->OnStatus = OnStatus;
    InstallOwnedIOHandler(std::move(handler));
  } else if (IOHandler()->IsConnected()) {
    throw EIdAlreadyConnected();
  }
  try {
    IOHandler()->Open();
    // Clears input and the peer-closed flag left from a previous connection before the new socket
    // connects.
    ResetState();
    IOHandler()->ConnectTo(host_, port_, boundIp_, boundPort_, boundPortFrom_, boundPortTo_,
                           timeout);
    if (Intercept() != nullptr) Intercept()->Connect(this);
    ReportStatus(TIdStatus::stConnected, host_);
    NotifyConnected();
  } catch (...) {
    // Closes the socket but keeps the handler installed, so a later Connect reuses it.
    DropSocket();
    throw;
  }
}

std::string TIdTCPClient::ConnectAndReadAll() {
  Connect(-1);
  std::string all;
  try {
    all = ReadAll();
  } catch (...) {
    Disconnect();
    throw;
  }
  Disconnect();
  return all;
}

}  // namespace td
