#include "net/io_handler_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <vector>

#include "net/anti_freeze.h"
#include "net/net_exception.h"

namespace td {
namespace {

// The limit of a connect without timeout while the anti-freeze hook runs, so that a user
// interface that keeps handling events is not kept waiting by a silent host for ever.
constexpr int kAntiFreezeConnectTimeoutMs = 120000;

}  // namespace

TIdIOHandlerSocket::TIdIOHandlerSocket() = default;

TIdIOHandlerSocket::~TIdIOHandlerSocket() {
  // The socket must go while this component still holds its share of the stack.
  binding_.reset();
}

void TIdIOHandlerSocket::Open() {
  TIdIOHandler::Open();
  if (binding_) {
    binding_->Reset(true);
  } else {
    binding_ = std::make_unique<TIdSocketHandle>();
  }
}

void TIdIOHandlerSocket::Close() {
  if (binding_) binding_->CloseSocket();
  TIdIOHandler::Close();
}

void TIdIOHandlerSocket::ConnectTo(const std::string& host, int port, const std::string& boundIp,
                                   int boundPort, int boundPortFrom, int boundPortTo, int timeout) {
  if (socksInfo_.Version != TIdSocksVersion::svNoSocks) throw EIdSocksError();
  if (!binding_) binding_ = std::make_unique<TIdSocketHandle>();

  // The peer's address decides the socket's family, so the name is resolved first.
  TIdStack& stack = *GStack();
  if (!TIdStack::IsIP(host)) ReportStatus(TIdStatus::stResolving, host);
  CheckDeadline();
  const std::vector<std::string> peers = stack.ResolveHostAddresses(host, Deadline());

  // A name may have addresses the server does not listen on, or that no route reaches (an
  // IPv6 address on a machine without IPv6): those are passed over for the next. A connect
  // that timed out, or was made, ends the search. The connect timeout bounds all of them.
  const bool limited = timeout != -1 && timeout != 0 && timeout > kWaitForever;
  const TIdDeadline connectLimit = TIdDeadline::After(limited ? timeout : -1);
  for (std::size_t i = 0;; ++i) {
    const bool last = i + 1 == peers.size();
    int attemptTimeout = timeout;
    if (limited && i > 0) {
      attemptTimeout = connectLimit.Clamp(-1);
      if (attemptTimeout <= 0) throw EIdConnectTimeout();
    }
    try {
      connectOnce(peers[i], port, boundIp, boundPort, boundPortFrom, boundPortTo, attemptTimeout);
      return;
    } catch (const EIdSocketError& failure) {
      const int code = failure.LastError();
      const bool unreachable =
          code == kSocketErrorConnectionRefused || code == kSocketErrorNetworkUnreachable ||
          code == kSocketErrorHostUnreachable || code == kSocketErrorAddressNotAvailable ||
          code == kSocketErrorAddressFamilyNotSupported;
      if (last || !unreachable) throw;
      binding_->CloseSocket();
    } catch (const EIdInvalidSocket&) {
      // No socket of that family on this machine.
      if (last) throw;
    }
  }
}

void TIdIOHandlerSocket::connectOnce(const std::string& peer, int port, const std::string& boundIp,
                                     int boundPort, int boundPortFrom, int boundPortTo,
                                     int timeout) {
  TIdStack& stack = *GStack();
  binding_->AllocateSocket(SOCK_STREAM, 0, TIdStack::AddressFamily(peer));
  binding_->SetIP(boundIp);
  binding_->SetPort(boundPort);
  binding_->SetClientPortMin(boundPortFrom);
  binding_->SetClientPortMax(boundPortTo);
  // Without a local address or port to take, the connect binds the socket itself, which
  // saves three system calls.
  if (!boundIp.empty() || boundPort != 0 || (boundPortFrom != 0 && boundPortTo != 0)) {
    binding_->Bind();
  }
  binding_->SetPeer(peer, port);
  // A new socket sends as Nagle has it.
  if (!useNagle_) applyNagle();
  ReportStatus(TIdStatus::stConnecting, binding_->PeerIP());

  if (Deadline().IsSet()) {
    CheckDeadline();
    int own = kWaitForever;
    if (timeout != -1 && timeout != 0) {
      own = timeout;
    } else if (TIdAntiFreezeBase::HookInUse()) {
      own = kAntiFreezeConnectTimeoutMs;
    }
    const int wait = Deadline().Clamp(own);
    try {
      binding_->ConnectWithTimeout(wait);
    } catch (const EIdConnectTimeout&) {
      // Cut short by the deadline: the call's time is up, not only the connect's.
      if (own < 0 || wait < own) throw EIdCallTimeout(Deadline().LimitMs());
      throw;
    }
  } else if (timeout != -1 && timeout != 0) {
    binding_->ConnectWithTimeout(timeout);
  } else if (TIdAntiFreezeBase::HookInUse()) {
    binding_->ConnectWithTimeout(kAntiFreezeConnectTimeoutMs);
  } else {
    stack.CheckForSocketError(binding_->Connect());
  }
}

bool TIdIOHandlerSocket::IsConnected() {
  return binding_ && binding_->HandleAllocated();
}

bool TIdIOHandlerSocket::Readable(int ms) {
  return wait(false, ms);
}

bool TIdIOHandlerSocket::Writable(int ms) {
  return wait(true, ms);
}

bool TIdIOHandlerSocket::wait(bool forWrite, int ms) {
  if (!binding_) throw EIdClosedSocket();
  const auto waitOnce = [&](int milliseconds) {
    return forWrite ? binding_->Writable(milliseconds) : binding_->Readable(milliseconds);
  };
  if (!Deadline().IsSet()) return waitOnce(ms);
  const TIdDeadline own = TIdDeadline::After(ms < 0 ? -1 : ms);
  while (true) {
    CheckDeadline();
    if (waitOnce(Deadline().Clamp(own.Clamp(-1)))) return true;
    CheckDeadline();
    if (own.Passed()) return false;
    // Woken a little early by the clock's rounding: wait for the rest.
  }
}

std::int64_t TIdIOHandlerSocket::Receive(void* buffer, std::size_t length) {
  if (!IsConnected()) throw EIdClosedSocket();
  return binding_->Receive(buffer, length);
}

std::int64_t TIdIOHandlerSocket::TryReceive(void* buffer, std::size_t length) {
  if (!IsConnected()) throw EIdClosedSocket();
  const std::int64_t received = binding_->Receive(buffer, length, MSG_DONTWAIT);
  if (received < 0 && GStack()->WSGetLastError() == kSocketErrorWouldBlock) return kNothingYet;
  return received;
}

std::int64_t TIdIOHandlerSocket::Send(const void* buffer, std::size_t length) {
  if (!IsConnected()) throw EIdClosedSocket();
  if (!Deadline().IsSet()) return binding_->Send(buffer, length);
  // A peer that takes nothing would hold a blocking send past the deadline.
  while (true) {
    const std::int64_t sent = binding_->Send(buffer, length, MSG_DONTWAIT);
    if (sent >= 0 || GStack()->WSGetLastError() != kSocketErrorWouldBlock) return sent;
    Writable(kWaitForever);
  }
}

void TIdIOHandlerSocket::SetUseNagle(bool useNagle) {
  useNagle_ = useNagle;
  if (IsConnected()) applyNagle();
}

void TIdIOHandlerSocket::SetCoalesceWrites(bool coalesce) {
  if (!IsConnected()) return;
  const int cork = coalesce ? 1 : 0;
  binding_->SetSocketOption(IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
}

void TIdIOHandlerSocket::applyNagle() {
  const int noDelay = useNagle_ ? 0 : 1;
  binding_->SetSocketOption(IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

}  // namespace td
