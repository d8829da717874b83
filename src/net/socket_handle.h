#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/stack.h"

namespace td {

class TIdCallAbort;

// One socket with its local and peer binding. Closing it (explicitly or by destruction)
// releases the descriptor, which ends the sending side as a shutdown would. Needs a live stack (a
// transport component) for every call. A socket allocated under a TIdCallAbortScope is enrolled in
// that abort: aborting wakes its waits, which then raise EIdCallAborted.
class TIdSocketHandle {
 public:
  TIdSocketHandle() { Reset(true); }
  ~TIdSocketHandle() { CloseSocket(); }
  TIdSocketHandle(const TIdSocketHandle&) = delete;
  TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

  // Closes any socket first; family is AF_INET or AF_INET6, the family of the peer it will
  // connect to. Raises EIdInvalidSocket, or EIdCallAborted when the calling thread's call was
  // aborted, and leaves the handle without a socket.
  void AllocateSocket(int type, int protocol = 0, int family = AF_INET);
  // Binds to IP/Port, or, with Port 0 and a client port range, to the highest free port of
  // the range. Raises EIdCouldNotBindSocket, EIdInvalidPortRange, EIdCanNotBindPortInRange,
  // EIdSocketError (10022 for a port outside 0-65535); the socket stays open on failure.
  void Bind();
  void SetPeer(const std::string& ip, int port);
  // The platform result (0, or -1 with the code for CheckForSocketError). Raises
  // EIdSocketError 10022 for a peer port outside 0-65535. The family follows from the peer's
  // address; the argument is not used.
  int Connect(int family = AF_INET);
  // Connects without blocking longer than timeout ms (-2: forever), waiting in slices that
  // call the anti-freeze hook. Raises EIdConnectTimeout or EIdSocketError.
  void ConnectWithTimeout(int timeout);
  // Waits until bytes (or the peer's close) can be read; ms -2 waits forever. Raises
  // EIdConnClosedGracefully when there is no socket, EIdSocketError when the wait fails.
  bool Readable(int ms);
  // Waits until bytes can be sent; ms -2 waits forever. Raises as Readable.
  bool Writable(int ms);
  std::int64_t Receive(void* buffer, std::size_t length, int flags = 0);
  std::int64_t Send(const void* buffer, std::size_t length, int flags = 0);
  // Raises EIdSocketError.
  void SetSocketOption(int level, int name, const void* value, int length);
  void CloseSocket();
  // Moves the open socket's enrolment to another call's abort (null: none), for a connection
  // that outlives the call that opened it: the call that uses it next, on whatever thread,
  // can then end it, and no abort that is gone is left holding it. Raises EIdCallAborted,
  // leaving the socket enrolled nowhere, when that call is already aborted.
  void FollowCall(TIdCallAbort* abort);
  void Reset(bool resetLocal);
  void RefreshLocalBinding();
  void RefreshPeerBinding();

  bool HandleAllocated() const { return handleAllocated_; }
  TIdStackSocketHandle Handle() const { return socket_; }
  // After a connect the addresses are asked of the system when first read (while the socket
  // is open), which most connections never need.
  const std::string& IP() const {
    refreshIfStale();
    return ip_;
  }
  void SetIP(const std::string& ip) { ip_ = ip; }
  int Port() const {
    refreshIfStale();
    return port_;
  }
  void SetPort(int port) { port_ = port; }
  const std::string& PeerIP() const {
    refreshIfStale();
    return peerIp_;
  }
  int PeerPort() const {
    refreshIfStale();
    return peerPort_;
  }
  int ClientPortMin() const { return clientPortMin_; }
  void SetClientPortMin(int port) { clientPortMin_ = port; }
  int ClientPortMax() const { return clientPortMax_; }
  void SetClientPortMax(int port) { clientPortMax_ = port; }

 private:
  bool readableOnce(int ms);
  void refreshIfStale() const;
  // Raises EIdCallAborted when the call this socket belongs to was aborted.
  void checkAborted() const;

  TIdStackSocketHandle socket_ = kInvalidSocket;
  bool handleAllocated_ = false;
  TIdCallAbort* abort_ = nullptr;
  mutable std::string ip_;
  mutable int port_ = 0;
  mutable std::string peerIp_;
  mutable int peerPort_ = 0;
  // Set by a connect: the addresses above are not yet the connection's.
  mutable bool stale_ = false;
  int clientPortMin_ = 0;
  int clientPortMax_ = 0;
};

}  // namespace td
