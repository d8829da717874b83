/*
 * Connects like the plain socket handler and then starts TLS unless PassThrough is set, or starts
 * it when PassThrough goes off on a connected handler; StartSSL always raises.
 */
#include "net/ssl_io_handler.h"

#include "platform/transport_exception.h"

namespace td {

void TIdSSLIOHandlerSocket::SetPassThrough(bool passThrough) {
  // Only a change from on to off starts TLS.
  const bool starting = passThrough_ && !passThrough;
  passThrough_ = passThrough;
  if (starting && IsConnected()) StartSSL();
}

void TIdSSLIOHandlerSocket::ConnectTo(const std::string& host, int port,
                                      const std::string& boundIp, int boundPort,
                                      int boundPortFrom, int boundPortTo, int timeout) {
  TIdIOHandlerSocket::ConnectTo(host, port, boundIp, boundPort, boundPortFrom, boundPortTo,
                                timeout);
  if (!passThrough_) StartSSL();
}

void TIdSSLIOHandlerSocket::StartSSL() {
  throw EIdException("TLS is not available in this build");
}

}  // namespace td
