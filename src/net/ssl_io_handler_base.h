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
  // The origin's port where the connection goes elsewhere (a proxy's tunnel); 0 for the port
  // connected to. With TlsHostName it names the server a TLS session belongs to.
  int TlsPort() const { return tlsPort_; }
  void SetTlsPort(int port) { tlsPort_ = port; }
  // While set, a TLS stream that ends without the peer's close_notify fails the read instead
  // of ending like a close: for data that only the end of the stream delimits, where an
  // attacker who cuts the connection would otherwise pass a short text off as whole.
  bool CloseNotifyRequired() const { return closeNotifyRequired_; }
  void SetCloseNotifyRequired(bool required) { closeNotifyRequired_ = required; }

 protected:
  bool passThrough_ = false;
  std::string tlsHostName_;
  int tlsPort_ = 0;
  bool closeNotifyRequired_ = false;
};

}  // namespace td
