/*
 * Implements TIdSocketHandle's operations on the process-wide TIdStack reached through GStack():
 * allocating and binding a socket, blocking and timed connects, readiness waits, data transfer and
 * closing. Each wait and connect is followed by checkAborted, so a socket enrolled in a
 * TIdCallAbort raises EIdCallAborted once an abort wakes it. The local and peer addresses are
 * cached in the handle; a connect only marks them stale, and the accessors fetch them from the
 * stack on first read. The waits raise EIdConnClosedGracefully until AllocateSocket has given the
 * handle a socket.
 */
#include "net/socket_handle.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "net/anti_freeze.h"
#include "net/call_abort.h"
#include "net/net_exception.h"

namespace td {
namespace {

// Connect wait slice in milliseconds, before TIdAntiFreezeBase::IdleSlice turns it into the slice
// actually used.
constexpr int kConnectStepMs = 125;

// Dereferences GStack() unchecked, so every caller needs a live stack.
TIdStack& stack() {
  return *GStack();
}

// Port 0 is accepted, so a bind to port 0 leaves the choice to the system and RefreshLocalBinding
// then reads the port it took.
bool validPort(int port) {
  return port >= 0 && port <= 65535;
}

void checkPort(int port) {
  if (!validPort(port)) stack().RaiseSocketError(kSocketErrorInvalidArgument);
}

// Puts the socket back into blocking mode when the connect is over, also after a failure.
class BlockingRestorer {
 public:
  explicit BlockingRestorer(TIdStackSocketHandle socket) : socket_(socket) {}
  ~BlockingRestorer() { stack().SetBlocking(socket_, true); }
  BlockingRestorer(const BlockingRestorer&) = delete;
  BlockingRestorer& operator=(const BlockingRestorer&) = delete;

 private:
  TIdStackSocketHandle socket_;
};

}  // namespace

void TIdSocketHandle::AllocateSocket(int type, int protocol, int family) {
  CloseSocket();
  if (handleAllocated_) Reset(true);
  socket_ = stack().NewSocket(family, type, protocol);
  handleAllocated_ = true;
  if (TIdCallAbort* abort = TIdCallAbort::Current()) {
    try {
      abort->Enrol(socket_);
    } catch (...) {
      CloseSocket();
      throw;
    }
    abort_ = abort;
  }
}

void TIdSocketHandle::checkAborted() const {
  if (abort_ != nullptr && abort_->Aborted()) throw EIdCallAborted();
}

void TIdSocketHandle::Bind() {
  TIdStack& ids = stack();
  // A fixed port, or no complete client range: bind once to port_. A range is used only with port_
  // 0 and both bounds set.
  if (port_ != 0 || clientPortMin_ == 0 || clientPortMax_ == 0) {
    checkPort(port_);
    if (ids.Bind(socket_, ip_, port_) != 0) {
      const int code = ids.WSGetLastError();
      // Only "address in use" gets its own exception; any other code raises EIdSocketError through
      // CheckForSocketError.
      if (code == kSocketErrorAddressInUse) throw EIdCouldNotBindSocket();
      ids.CheckForSocketError(-1);
    }
  } else {
    if (clientPortMax_ < clientPortMin_ || !validPort(clientPortMin_) ||
        !validPort(clientPortMax_)) {
      throw EIdInvalidPortRange(clientPortMin_, clientPortMax_);
    }
    bool bound = false;
    // Tries from the top down, skipping ports in use. For the range 5000-5002 it tries 5002, then
    // 5001, then 5000; any other failure raises at once.
    for (int port = clientPortMax_; port >= clientPortMin_ && !bound; --port) {
      if (ids.Bind(socket_, ip_, port) == 0) {
        port_ = port;
        bound = true;
      } else if (ids.WSGetLastError() != kSocketErrorAddressInUse) {
        ids.CheckForSocketError(-1);
      }
    }
    if (!bound) throw EIdCanNotBindPortInRange(clientPortMin_, clientPortMax_);
  }
  // Reads back the address actually bound, which fills in the port the system chose for port 0.
  RefreshLocalBinding();
}

void TIdSocketHandle::SetPeer(const std::string& ip, int port) {
  peerIp_ = ip;
  peerPort_ = port;
}

int TIdSocketHandle::Connect(int) {
  checkPort(peerPort_);
  TIdStack& ids = stack();
  int result = ids.Connect(socket_, peerIp_, peerPort_);
  if (result != 0 && ids.WSGetLastError() == kSocketErrorInProgress) {
    // Interrupted by a signal: the connect goes on; wait for its outcome.
    result = ids.WaitForSocket(socket_, true, -1) < 0 ? -1 : ids.PendingError(socket_);
  }
  // Checked after the connect has finished, so an abort raises even when the connect itself
  // succeeded.
  checkAborted();
  // Marks the cached addresses stale for any result other than -1.
  if (result != -1) stale_ = true;
  return result;
}

void TIdSocketHandle::ConnectWithTimeout(int timeout) {
  using Clock = std::chrono::steady_clock;
  checkPort(peerPort_);
  TIdStack& ids = stack();
  // A negative timeout waits forever and never consults the deadline.
  const bool forever = timeout < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeout);
  const int step = TIdAntiFreezeBase::IdleSlice(kConnectStepMs);

  // Non-blocking so that the connect returns at once and the loop below can wait in slices.
  ids.CheckForSocketError(ids.SetBlocking(socket_, false));
  {
    // Restores blocking mode on every exit from this block, including a timeout or a socket error.
    BlockingRestorer restorer(socket_);
    if (ids.Connect(socket_, peerIp_, peerPort_) != 0) {
      const int code = ids.WSGetLastError();
      if (code != kSocketErrorInProgress && code != kSocketErrorWouldBlock) {
        ids.CheckForSocketError(-1);
      }
      while (true) {
        int wait = step;
        if (!forever) {
          // Rounded up, so that the timeout is never given up before it has passed.
          const auto left =
              std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
          if (left <= 0) throw EIdConnectTimeout();
          // With step 125 and a 300 ms timeout the waits are about 125, 125 and 50 ms.
          wait = static_cast<int>(std::min<std::int64_t>(step, left));
        }
        const int ready = ids.WaitForSocket(socket_, true, wait);
        checkAborted();
        // A failed wait raises; 0 means this slice passed without the connect finishing.
        ids.CheckForSocketError(ready);
        if (ready == 1) break;
        TIdAntiFreezeBase::IdleHook(true);
      }
      // Writable only means the connect ended; its outcome, such as a refusal, comes from the
      // pending error.
      ids.CheckForSocketError(ids.PendingError(socket_));
    }
  }
  stale_ = true;
}

bool TIdSocketHandle::readableOnce(int ms) {
  if (!handleAllocated_) throw EIdConnClosedGracefully();
  TIdStack& ids = stack();
  const int result = ids.WaitForSocket(socket_, false, ms);
  checkAborted();
  ids.CheckForSocketError(result);
  const bool readable = result == 1;
  // Runs the idle hook only when the wait ended without data.
  TIdAntiFreezeBase::IdleHook(!readable);
  return readable;
}

bool TIdSocketHandle::Writable(int ms) {
  if (!handleAllocated_) throw EIdConnClosedGracefully();
  TIdStack& ids = stack();
  const int result = ids.WaitForSocket(socket_, true, ms);
  checkAborted();
  ids.CheckForSocketError(result);
  return result == 1;
}

bool TIdSocketHandle::Readable(int ms) {
  // Without an anti-freeze hook there is a single wait for the whole time.
  if (!TIdAntiFreezeBase::HookInUse()) return readableOnce(ms);
  const int slice = TIdAntiFreezeBase::IdleSlice(INT_MAX);
  if (ms < 0) {
    // A negative ms repeats slice-long waits until the socket is readable, so the hook gets a turn
    // between them.
    while (!readableOnce(slice)) {
    }
    return true;
  }
  // With ms 1000 and slice 100, it waits 900 ms, then the last 100 ms in one more slice.
  if (ms > slice) {
    if (readableOnce(ms - slice)) return true;
    ms = slice;
  }
  return readableOnce(ms);
}

std::int64_t TIdSocketHandle::Receive(void* buffer, std::size_t length, int flags) {
  return stack().Receive(socket_, buffer, length, flags);
}

std::int64_t TIdSocketHandle::Send(const void* buffer, std::size_t length, int flags) {
  return stack().Send(socket_, buffer, length, flags);
}

void TIdSocketHandle::SetSocketOption(int level, int name, const void* value, int length) {
  TIdStack& ids = stack();
  ids.CheckForSocketError(ids.SetSocketOption(socket_, level, name, value, length));
}

void TIdSocketHandle::CloseSocket() {
  if (!handleAllocated_) return;
  // Cleared first, so a second call, such as the destructor after an explicit close, does nothing.
  handleAllocated_ = false;
  if (abort_ != nullptr) {
    abort_->Withdraw(socket_);
    abort_ = nullptr;
  }
  // Closing the last descriptor of a socket sends what is queued and then the FIN, as a
  // shutdown of the sending side would.
  stack().Close(socket_);
  socket_ = kInvalidSocket;
}

void TIdSocketHandle::FollowCall(TIdCallAbort* abort) {
  // No socket, or the same abort: nothing to move.
  if (!handleAllocated_ || abort == abort_) return;
  if (abort_ != nullptr) {
    abort_->Withdraw(socket_);
    abort_ = nullptr;
  }
  if (abort != nullptr) {
    abort->Enrol(socket_);
    abort_ = abort;
  }
}

void TIdSocketHandle::Reset(bool resetLocal) {
  CloseSocket();  // never drop an open descriptor on the floor
  socket_ = kInvalidSocket;
  // With resetLocal false the local IP and port are kept; the peer and the stale flag are always
  // cleared.
  if (resetLocal) {
    ip_.clear();
    port_ = 0;
  }
  peerIp_.clear();
  peerPort_ = 0;
  stale_ = false;
}

void TIdSocketHandle::refreshIfStale() const {
  if (!stale_) return;
  // Cleared before asking, so a failed lookup is not repeated on each read.
  stale_ = false;
  if (!handleAllocated_) return;
  TIdStack& ids = stack();
  std::string ip;
  int port = 0;
  // A failed lookup keeps the cached value and raises nothing.
  if (ids.LocalAddress(socket_, ip, port) == 0) {
    ip_ = ip;
    port_ = port;
  }
  if (ids.PeerAddress(socket_, ip, port) == 0) {
    peerIp_ = ip;
    peerPort_ = port;
  }
}

void TIdSocketHandle::RefreshLocalBinding() {
  // Clears the stale flag as well, so the accessors do not overwrite what this reads.
  stale_ = false;
  TIdStack& ids = stack();
  ids.CheckForSocketError(ids.LocalAddress(socket_, ip_, port_));
}

void TIdSocketHandle::RefreshPeerBinding() {
  TIdStack& ids = stack();
  ids.CheckForSocketError(ids.PeerAddress(socket_, peerIp_, peerPort_));
}

}  // namespace td
