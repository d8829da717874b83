#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "net/ssl_io_handler_base.h"
#include "tls/ssl_context.h"
#include "tls/ssl_options.h"
#include "tls/ssl_socket.h"

namespace td {

class TIdX509;

// The peer-verification callback of a handler. A session is resumed only under the callback
// that saw its certificate, so every assignment counts as a new callback, even of the same
// function.
class TIdVerifyPeerEvent {
 public:
  using Function = std::function<bool(TIdX509& certificate)>;

  TIdVerifyPeerEvent& operator=(Function function) {
    function_ = std::move(function);
    ++assignments_;
    return *this;
  }
  explicit operator bool() const { return static_cast<bool>(function_); }
  bool operator==(std::nullptr_t) const { return !function_; }
  bool operator()(TIdX509& certificate) const { return function_(certificate); }
  std::uint64_t Assignments() const { return assignments_; }

 private:
  Function function_;
  std::uint64_t assignments_ = 0;
};

// The socket handler that can run TLS over its TCP connection. With PassThrough set it moves
// plain bytes (the CONNECT exchange with a proxy goes that way); turning PassThrough off on a
// connected handler starts TLS on it. While TLS runs the socket is non-blocking and every
// wait inside one receive or send (a record that arrives in pieces, a full send buffer) is
// bounded by ReadTimeout; the handshake by ReadTimeout, or 30 s when there is none.
//
// The server's certificate chain and name are verified unless SSLOptions().VerifyServer is
// cleared. The name is TlsHostName, or the host given to ConnectTo when that is empty; an
// IP address is verified as an address and sends no server name indication.
class TIdSSLIOHandlerSocket : public TIdSSLIOHandlerSocketBase, private TIdSSLEvents {
 public:
  static constexpr int kDefaultHandshakeTimeoutMs = 30000;

  TIdSSLIOHandlerSocket();
  ~TIdSSLIOHandlerSocket() override;

  // Off on a connected handler: starts TLS, raising as ConnectTo does. On: only sets the flag.
  void SetPassThrough(bool passThrough) override;

  // After the TCP connect: fires OnBeforeConnect, builds the TLS context (or keeps the one of
  // the last connection when the options and OnVerifyPeer are the same; a library that
  // cannot be loaded is no failure while PassThrough is set) and, unless PassThrough, runs
  // the handshake. Raises the context's errors, EIdOSSLCouldNotLoadSSLLibrary,
  // EIdOSSLConnectError ("Error connecting with SSL.\n" and the library's reason, also for
  // a handshake that times out). Roots that cannot be loaded are reported as
  // EIdOSSLLoadingRootCertError whatever ended the handshake. A failure leaves the socket for
  // the connection to close.
  void ConnectTo(const std::string& host, int port, const std::string& boundIp, int boundPort,
                 int boundPortFrom, int boundPortTo, int timeout) override;
  void Open() override;
  // Sends close_notify when a TLS session is up, then frees it and the context.
  void Close() override;
  // Counts bytes the library already holds; waits past records that carry no data yet.
  bool Readable(int ms) override;
  // Over TLS: 0 for the peer's close_notify, or an end of stream between records unless
  // CloseNotifyRequired is set; EIdOpenSSLError for a tampered or cut stream; EIdReadTimeout
  // when a record does not complete within ReadTimeout; -1 with the socket error code when
  // the socket fails. Every wait ends at the deadline (EIdCallTimeout).
  std::int64_t Receive(void* buffer, std::size_t length) override;
  std::int64_t TryReceive(void* buffer, std::size_t length) override;
  // Over TLS: raises EIdOpenSSLError when the peer takes no data within ReadTimeout.
  std::int64_t Send(const void* buffer, std::size_t length) override;

  TIdSSLOptions& SSLOptions() { return options_; }
  // Whether a TLS session is up and in use.
  bool TlsActive() const { return session_ != nullptr && !passThrough_; }
  // Whether the last handshake resumed the session of an earlier connection. The handler
  // offers the session of its last connection only to the same origin (TlsHostName or the
  // host, and TlsPort or the port: through a tunnel the origin's, not the proxy's) under the
  // same options and the same OnVerifyPeer; the server must have sent a ticket for it. A
  // resumed session shows no certificate, so any change there makes a full handshake.
  bool SessionResumed() const { return sessionResumed_; }
  // Null until a TLS session is up.
  TIdSSLSocket* SSLSocket() const { return session_.get(); }
  TIdSSLContext* SSLContext() const { return context_.get(); }

  std::function<void(const std::string& text)> OnStatusInfo;
  std::function<void(std::string& password)> OnGetPassword;
  // Asked for each certificate of the server's chain; false refuses the connection.
  TIdVerifyPeerEvent OnVerifyPeer;
  std::function<void(TIdSSLIOHandlerSocket& handler)> OnBeforeConnect;

 protected:
  // Runs the TLS handshake on the connected socket.
  virtual void StartSSL();

 private:
  void StatusInfo(const std::string& text) override;
  void GetPassword(std::string& password) override;
  bool VerifyPeer(TIdX509& certificate) override;

  void ensureContext();
  // Drops a context (and the session kept from it) built under other settings than the
  // handler's now, or whose roots failed to load.
  void dropOutdatedContext();
  // The server a session belongs to: the origin's name and port.
  std::string origin() const;
  void endSession(bool notifyPeer);
  bool waitFor(bool forWrite, int milliseconds);
  std::int64_t systemFailure();
  // A stream that ended between records without close_notify: 0 like a close, or a failure
  // while CloseNotifyRequired is set.
  std::int64_t endedWithoutNotify();

  void forgetResumable();

  TIdSSLOptions options_;
  // The options the context was built from: a context (and a session from it) serves only
  // while they hold.
  TIdSSLOptions contextOptions_;
  std::uint64_t contextVerifyAssignments_ = 0;
  std::unique_ptr<TIdSSLContext> context_;
  // The last connection's session, owned, with the server it belongs to.
  SslSessionHandle* resumable_ = nullptr;
  std::string resumableServer_;
  std::string server_;
  bool sessionResumed_ = false;
  std::unique_ptr<TIdSSLSocket> session_;
  std::string connectedHost_;
  int connectedPort_ = 0;
  // A close or failure seen while checking for data, reported by the next receive.
  TIdSSLSocket::Outcome deferred_ = TIdSSLSocket::Outcome::Done;
  // What the library waited for when the last receive could not go on.
  TIdSSLSocket::Outcome lastWant_ = TIdSSLSocket::Outcome::WantRead;
};

}  // namespace td
