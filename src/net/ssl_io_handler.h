#pragma once

#include "net/io_handler_socket.h"

namespace td {

// The socket handler that can run TLS over its TCP connection. With PassThrough set it moves
// plain bytes (the CONNECT exchange with a proxy goes that way); turning PassThrough off on a
// connected handler starts TLS on it.
class TIdSSLIOHandlerSocket : public TIdIOHandlerSocket {
 public:
  bool PassThrough() const { return passThrough_; }
  virtual void SetPassThrough(bool passThrough);

  void ConnectTo(const std::string& host, int port, const std::string& boundIp, int boundPort,
                 int boundPortFrom, int boundPortTo, int timeout) override;

 protected:
  // Runs the TLS handshake on the connected socket.
  virtual void StartSSL();

 private:
  bool passThrough_ = false;
};

}  // namespace td
