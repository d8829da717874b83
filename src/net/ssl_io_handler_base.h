#pragma once

#include <string>

#include "net/io_handler_socket.h"

namespace td {

// A socket transport that can run TLS over its connection; the TLS library plugs in by
// deriving from it, so the protocols above switch it without knowing TLS. With PassThrough
// set it moves plain bytes (the CONNECT exchange with a proxy goes that way); the name in
// TlsHostName is the one the server's certificate must carry.
class TIdSSLIOHandlerSocketBase : public TIdIOHandlerSocket {
 public:
  bool PassThrough() const { return passThrough_; }
  // Off on a connected handler starts TLS on it, raising as ConnectTo does.
  virtual void SetPassThrough(bool passThrough) { passThrough_ = passThrough; }
  const std::string& TlsHostName() const { return tlsHostName_; }
  void SetTlsHostName(const std::string& name) { tlsHostName_ = name; }

 protected:
  bool passThrough_ = false;
  std::string tlsHostName_;
};

}  // namespace td
