#pragma once

#include <string>

#include "net/tcp_connection.h"

namespace td {

// A connection that connects itself to Host:Port, by default through a socket handler it
// creates and frees again on Disconnect.
class TIdTCPClient : public TIdTCPConnection {
 public:
  virtual void SetHost(const std::string& host) { host_ = host; }
  virtual void SetPort(int port) { port_ = port; }
  virtual void NotifyConnected();
  // Timeout in ms: -1 and 0 a plain blocking connect, above 0 at most that long (raising
  // EIdConnectTimeout), -2 and below no limit. Raises EIdAlreadyConnected, EIdSocketError
  // ("Socket Error # 10061\r\nConnection refused." when nobody listens) and the bind errors;
  // a failed connect leaves the socket closed.
  virtual void Connect(int timeout = -1);
  // Connects, reads until the peer closes and disconnects, also after a failure.
  virtual std::string ConnectAndReadAll();

  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  const std::string& BoundIP() const { return boundIp_; }
  void SetBoundIP(const std::string& ip) { boundIp_ = ip; }
  int BoundPort() const { return boundPort_; }
  void SetBoundPort(int port) { boundPort_ = port; }
  int BoundPortFrom() const { return boundPortFrom_; }
  void SetBoundPortFrom(int port) { boundPortFrom_ = port; }
  int BoundPortTo() const { return boundPortTo_; }
  void SetBoundPortTo(int port) { boundPortTo_ = port; }

  TIdNotifyEvent OnConnected;

 private:
  std::string host_;
  int port_ = 0;
  std::string boundIp_;
  int boundPort_ = 0;
  int boundPortFrom_ = 0;
  int boundPortTo_ = 0;
};

}  // namespace td
