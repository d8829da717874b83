/*
 * Client side of TLS over a plain socket handler. ConnectTo opens the socket, makes or reuses a
 * library context and, unless pass-through is on, runs the handshake in StartSSL. During TLS the
 * socket is non-blocking, so each handshake step, read and write loops, waiting in whichever
 * direction the library asks until a deadline. An end of stream met by a readiness probe is kept
 * in deferred_ and reported by the next read. A resumable session is kept per host and port for
 * the next connection.
 */
#include "tls/ssl_io_handler.h"

#include <climits>

#include "net/deadline.h"
#include "net/net_exception.h"
#include "net/stack_posix.h"
#include "tls/ssl_context.h"
#include "tls/ssl_exception.h"
#include "tls/ssl_socket.h"

namespace td {
namespace {

// A ReadTimeout of 0 (or below) sets no limit.
int limitOf(int readTimeout) {
  return readTimeout > 0 ? readTimeout : -1;
}

// The library's read and write calls take an int, so a longer request moves at most INT_MAX bytes
// per call and returns a short count.
int clampLength(std::size_t length) {
  return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
}

}  // namespace

TIdSSLIOHandlerSocket::TIdSSLIOHandlerSocket() = default;

// endSession may store a new resumable session, so the kept one is freed only afterwards, through
// context_, which is still alive in the destructor body.
TIdSSLIOHandlerSocket::~TIdSSLIOHandlerSocket() {
  endSession(true);
  forgetResumable();
}

void TIdSSLIOHandlerSocket::forgetResumable() {
  // Freed through the context's library, so callers that drop the context call this first.
  if (resumable_ != nullptr && context_ != nullptr) context_->Api().SSL_SESSION_free(resumable_);
  resumable_ = nullptr;
  resumableServer_.clear();
}

void TIdSSLIOHandlerSocket::SetPassThrough(bool passThrough) {
  // True only on a change from pass-through to TLS. A connection with no session then starts its
  // handshake at once; a live session is kept, and only the socket's blocking mode changes.
  const bool starting = passThrough_ && !passThrough;
  passThrough_ = passThrough;
  if (session_ != nullptr && IsConnected()) {
    // Plain bytes over the same socket use blocking calls again.
    GStack()->SetBlocking(Binding()->Handle(), passThrough_);
  }
  if (starting && IsConnected() && session_ == nullptr) StartSSL();
}

void TIdSSLIOHandlerSocket::ConnectTo(const std::string& host, int port, const std::string& boundIp,
                                      int boundPort, int boundPortFrom, int boundPortTo,
                                      int timeout) {
  endSession(true);
  sessionResumed_ = false;
  TIdIOHandlerSocket::ConnectTo(host, port, boundIp, boundPort, boundPortFrom, boundPortTo,
                                timeout);
  connectedHost_ = host;
  connectedPort_ = port;
  // The callback may change the options, so the outdated-context check comes after it.
  if (OnBeforeConnect) OnBeforeConnect(*this);
  dropOutdatedContext();
  try {
    ensureContext();
  } catch (const EIdOSSLCouldNotLoadSSLLibrary&) {
    // Pass-through tolerates a missing library for the plain connection, and a later StartSSL
    // raises it when it tries to build the context again. Any other build failure is raised at
    // once.
    if (!passThrough_) throw;
  }
  if (!passThrough_) StartSSL();
}

void TIdSSLIOHandlerSocket::Open() {
  endSession(true);
  TIdIOHandlerSocket::Open();
}

void TIdSSLIOHandlerSocket::Close() {
  endSession(true);
  TIdIOHandlerSocket::Close();
}

void TIdSSLIOHandlerSocket::StatusInfo(const std::string& text) {
  if (OnStatusInfo) OnStatusInfo(text);
}

void TIdSSLIOHandlerSocket::GetPassword(std::string& password) {
  if (OnGetPassword) OnGetPassword(password);
}

bool TIdSSLIOHandlerSocket::VerifyPeer(TIdX509& certificate) {
  // With no handler each certificate passes here, and the chain's own verdict still decides.
  return OnVerifyPeer ? OnVerifyPeer(certificate) : true;
}

void TIdSSLIOHandlerSocket::dropOutdatedContext() {
  // Compares against the copies ensureContext took. Roots that failed to load also force a
  // rebuild, so the next connection tries them again.
  if (context_ == nullptr) return;
  // A resumed session skips the certificate check, so it serves only under the verification
  // settings its certificate was checked with.
  if (contextOptions_ == options_ && contextVerifyAssignments_ == OnVerifyPeer.Assignments() &&
      context_->StatusCallbackWanted() == (OnStatusInfo != nullptr) && !context_->TrustFailed()) {
    return;
  }
  // Forgotten before the reset, because its free goes through the context's library.
  forgetResumable();
  context_.reset();
}

std::string TIdSSLIOHandlerSocket::origin() const {
  // The key a kept session is matched by: the TLS host name and port where set, else the connected
  // ones. Connecting to srv on port 443 with neither set gives "srv|443".
  return (tlsHostName_.empty() ? connectedHost_ : tlsHostName_) + "|" +
         std::to_string(tlsPort_ > 0 ? tlsPort_ : connectedPort_);
}

void TIdSSLIOHandlerSocket::ensureContext() {
  if (context_ != nullptr) return;
  // Built in a local, so a failing BuildForClient leaves context_ null and the next call tries
  // again.
  auto context = std::make_unique<TIdSSLContext>(static_cast<TIdSSLEvents*>(this), options_,
                                                 OnVerifyPeer != nullptr, OnStatusInfo != nullptr);
  context->BuildForClient();
  context_ = std::move(context);
  contextOptions_ = options_;
  contextVerifyAssignments_ = OnVerifyPeer.Assignments();
}

void TIdSSLIOHandlerSocket::StartSSL() {
  if (!IsConnected() || session_ != nullptr) return;
  dropOutdatedContext();
  ensureContext();
  auto session = std::make_unique<TIdSSLSocket>(static_cast<TIdSSLEvents*>(this), *context_);
  TIdStack& stack = *GStack();
  const TIdStackSocketHandle socket = Binding()->Handle();
  // The handshake and all later TLS reads and writes run non-blocking, and the loops do the
  // waiting.
  stack.CheckForSocketError(stack.SetBlocking(socket, false));
  session->Attach(socket, tlsHostName_.empty() ? connectedHost_ : tlsHostName_,
                  options_.VerifyServer);
  server_ = origin();
  // A kept session is offered only to the origin it came from.
  if (resumable_ != nullptr && resumableServer_ == server_) session->OfferSession(resumable_);

  const int limit = ReadTimeout() > 0 ? ReadTimeout() : kDefaultHandshakeTimeoutMs;
  const TIdDeadline deadline = TIdDeadline::After(limit);
  try {
    while (true) {
      // Only the first LoadTrust after a step reads the roots. Later calls return at once, or
      // raise again if reading failed.
      const TIdSSLSocket::Outcome outcome = session->ConnectStep();
      // The ClientHello is out: the roots are read while the server answers.
      context_->LoadTrust();
      if (outcome == TIdSSLSocket::Outcome::Done) break;
      if (!waitFor(outcome == TIdSSLSocket::Outcome::WantWrite, deadline.Clamp(kWaitForever))) {
        throw EIdOSSLConnectError("The handshake did not complete within " + std::to_string(limit) +
                                  " ms.");
      }
    }
  } catch (...) {
    // Whatever ended the handshake (a failed chain check, a server that dropped the
    // connection before it, a timeout), roots that cannot be loaded are the fault to report:
    // the user has to mend them first.
    context_->LoadTrust();
    // The half-built session dies with its local, and session_ stays null.
    throw;
  }
  session_ = std::move(session);
  sessionResumed_ = session_->Resumed();
  deferred_ = TIdSSLSocket::Outcome::Done;
  if (OnStatusInfo) {
    const TIdSSLCipher cipher = session_->Cipher();
    OnStatusInfo("Cipher: name = " + cipher.Name() + "; description = " + cipher.Description() +
                 "; bits = " + std::to_string(cipher.Bits()) + "; version = " + cipher.Version() +
                 "; ");
  }
}

void TIdSSLIOHandlerSocket::endSession(bool notifyPeer) {
  if (session_ == nullptr) return;
  // Kept for the next connection to the same server: with the server's ticket it saves the
  // full handshake.
  if (SslSessionHandle* resumable = session_->ResumableSession()) {
    // Frees the previously kept session before taking the new one; with no new one, the old one
    // stays kept.
    forgetResumable();
    resumable_ = resumable;
    resumableServer_ = server_;
  }
  // The close notice goes out only while still connected, and the session is freed either way.
  if (notifyPeer && IsConnected()) session_->Shutdown();
  session_.reset();
}

bool TIdSSLIOHandlerSocket::waitFor(bool forWrite, int milliseconds) {
  // The socket's own waits: they end at the call's deadline and wake when it is aborted.
  return forWrite ? Writable(milliseconds) : TIdIOHandlerSocket::Readable(milliseconds);
}

std::int64_t TIdSSLIOHandlerSocket::endedWithoutNotify() {
  // A missing close_notify is an error only when required; otherwise it reads as an ordinary end
  // of stream.
  if (closeNotifyRequired_) {
    throw EIdOpenSSLError(
        "Error reading with SSL.\nThe peer ended the stream without close_notify, so the data "
        "may have been cut short.");
  }
  return 0;
}

std::int64_t TIdSSLIOHandlerSocket::systemFailure() {
  // Reports the library's system error as the stack's last socket error, with the -1 of a failed
  // receive.
  GStack()->WSSetLastError(TIdStackPosix::MapErrno(session_->SystemError()));
  return -1;
}

bool TIdSSLIOHandlerSocket::Readable(int ms) {
  if (!TlsActive()) return TIdIOHandlerSocket::Readable(ms);
  // Decrypted bytes already held, or a remembered end of stream, answer at once without touching
  // the socket.
  if (deferred_ != TIdSSLSocket::Outcome::Done || session_->Pending() > 0) return true;
  const TIdDeadline deadline = TIdDeadline::After(ms < 0 ? -1 : ms);
  while (true) {
    if (!TIdIOHandlerSocket::Readable(deadline.Clamp(kWaitForever))) return false;
    // The socket's bytes may be a part of a record, or a record without data (a session
    // ticket): only decrypted data counts.
    char probe = 0;
    int count = 0;
    const TIdSSLSocket::Outcome outcome = session_->Peek(&probe, 1, count);
    if (outcome == TIdSSLSocket::Outcome::Closed ||
        outcome == TIdSSLSocket::Outcome::EndedWithoutNotify ||
        outcome == TIdSSLSocket::Outcome::SystemFailure) {
      deferred_ = outcome;
    }
    // Anything but WantRead counts as readable. WantRead means only a record without data arrived,
    // and the wait resumes while time is left.
    if (outcome != TIdSSLSocket::Outcome::WantRead) return true;
    if (deadline.Passed()) return false;
  }
}

std::int64_t TIdSSLIOHandlerSocket::Receive(void* buffer, std::size_t length) {
  if (!TlsActive()) return TIdIOHandlerSocket::Receive(buffer, length);
  if (!IsConnected()) throw EIdClosedSocket();
  // A ReadTimeout of 0 or below waits without end; running out raises EIdReadTimeout rather than
  // returning 0.
  const TIdDeadline deadline = TIdDeadline::After(limitOf(ReadTimeout()));
  while (true) {
    const std::int64_t received = TryReceive(buffer, length);
    if (received != kNothingYet) return received;
    if (!waitFor(lastWant_ == TIdSSLSocket::Outcome::WantWrite, deadline.Clamp(kWaitForever))) {
      throw EIdReadTimeout();
    }
  }
}

std::int64_t TIdSSLIOHandlerSocket::TryReceive(void* buffer, std::size_t length) {
  if (!TlsActive()) return TIdIOHandlerSocket::TryReceive(buffer, length);
  if (!IsConnected()) throw EIdClosedSocket();
  // A remembered end is reported on every later call: a closed stream yields 0 each time, and the
  // other two raise or fail again.
  if (deferred_ == TIdSSLSocket::Outcome::Closed) return 0;
  if (deferred_ == TIdSSLSocket::Outcome::EndedWithoutNotify) return endedWithoutNotify();
  if (deferred_ == TIdSSLSocket::Outcome::SystemFailure) return systemFailure();
  int count = 0;
  const TIdSSLSocket::Outcome outcome = session_->Read(buffer, clampLength(length), count);
  switch (outcome) {
    case TIdSSLSocket::Outcome::Done:
      return count;
    case TIdSSLSocket::Outcome::Closed:
      deferred_ = outcome;
      return 0;
    case TIdSSLSocket::Outcome::EndedWithoutNotify:
      deferred_ = outcome;
      return endedWithoutNotify();
    case TIdSSLSocket::Outcome::SystemFailure:
      deferred_ = outcome;
      return systemFailure();
    case TIdSSLSocket::Outcome::WantRead:
    case TIdSSLSocket::Outcome::WantWrite:
      // Kept for Receive, which waits in this direction.
      lastWant_ = outcome;
      break;
  }
  return kNothingYet;
}

std::int64_t TIdSSLIOHandlerSocket::Send(const void* buffer, std::size_t length) {
  if (!TlsActive()) return TIdIOHandlerSocket::Send(buffer, length);
  if (!IsConnected()) throw EIdClosedSocket();
  const int limit = limitOf(ReadTimeout());
  const TIdDeadline deadline = TIdDeadline::After(limit);
  while (true) {
    int count = 0;
    const TIdSSLSocket::Outcome outcome = session_->Write(buffer, clampLength(length), count);
    switch (outcome) {
      case TIdSSLSocket::Outcome::Done:
        return count;
      case TIdSSLSocket::Outcome::Closed:
      case TIdSSLSocket::Outcome::EndedWithoutNotify:
        return 0;
      case TIdSSLSocket::Outcome::SystemFailure:
        return systemFailure();
      case TIdSSLSocket::Outcome::WantRead:
      case TIdSSLSocket::Outcome::WantWrite:
        break;
    }
    // The library needs the same call repeated once the socket is ready.
    if (!waitFor(outcome == TIdSSLSocket::Outcome::WantWrite, deadline.Clamp(kWaitForever))) {
      throw EIdOpenSSLError("Error writing with SSL.\nThe peer took no data within " +
                            std::to_string(limit) + " ms.");
    }
  }
}

}  // namespace td
