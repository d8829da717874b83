#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/component.h"
#include "net/deadline.h"

namespace td {

// The byte transport under a connection: open, connect, wait, receive, send, close.
class TIdIOHandler : public TIdComponent {
 public:
  // TryReceive's answer when no byte has arrived yet.
  static constexpr std::int64_t kNothingYet = -2;

  virtual void Accepted() {}
  virtual void Close() { active_ = false; }
  // Connects to host:port from the given local binding; timeout in ms (-1 and 0: the plain
  // blocking connect, -2 and below: no limit).
  virtual void ConnectTo(const std::string& host, int port, const std::string& boundIp,
                         int boundPort, int boundPortFrom, int boundPortTo, int timeout);
  virtual bool IsConnected() { return active_; }
  virtual void Open() { active_ = true; }
  // Whether bytes or the peer's close can be read within ms (-2: no limit).
  virtual bool Readable(int ms) = 0;
  // The count of bytes moved, 0 when the peer has closed (receive), -1 on failure with the
  // code for the stack's CheckForSocketError.
  virtual std::int64_t Receive(void* buffer, std::size_t length) = 0;
  // Receives what has already arrived without waiting: as Receive, or kNothingYet.
  virtual std::int64_t TryReceive(void* buffer, std::size_t length);
  virtual std::int64_t Send(const void* buffer, std::size_t length) = 0;

  bool Active() const { return active_; }
  // The limit in ms (0: none) of waits inside one Receive or Send, for transports that wait
  // more than once per call (TLS). The connection keeps it equal to its ReadTimeout.
  int ReadTimeout() const { return readTimeout_; }
  void SetReadTimeout(int milliseconds) { readTimeout_ = milliseconds; }
  // The end of the call in progress (none by default), which every wait of the transport
  // clamps its own timeout to: a wait that reaches it raises EIdCallTimeout. The connection
  // keeps it equal to its own.
  const TIdDeadline& Deadline() const { return deadline_; }
  void SetDeadline(const TIdDeadline& deadline) { deadline_ = deadline; }

 protected:
  // Raises EIdCallTimeout once the deadline has passed.
  void CheckDeadline() const;

 private:
  bool active_ = false;
  int readTimeout_ = 0;
  TIdDeadline deadline_;
};

}  // namespace td
