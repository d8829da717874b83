#pragma once

#include <string>

#include "tls/ssl_library.h"

namespace td {

class TIdSSLContext;
class TIdSSLEvents;

// The cipher a TLS connection negotiated.
class TIdSSLCipher {
 public:
  TIdSSLCipher(const SslApi& api, const SslHandle* ssl);

  std::string Name() const;
  // The library's one-line description (key exchange, authentication, encryption, MAC).
  std::string Description() const;
  int Bits() const;
  std::string Version() const;

 private:
  const SslApi& api_;
  const SslCipherHandle* cipher_;
};

// One TLS connection over a connected socket descriptor in non-blocking mode. Every call
// makes one step and says what it needs next; the caller does the waiting. The library's
// error queue is cleared before each step, so a reason always belongs to the step that
// failed.
class TIdSSLSocket {
 public:
  enum class Outcome {
    Done,
    // The peer ended the TLS session with close_notify.
    Closed,
    // The stream ended between records without close_notify: nothing is known to be lost,
    // but nothing proves that the peer meant to stop there.
    EndedWithoutNotify,
    WantRead,
    WantWrite,
    // The socket call under the library failed; SystemError() holds errno.
    SystemFailure,
  };

  // Raises EIdOSSLConnectError when the library cannot make a connection object.
  TIdSSLSocket(TIdSSLEvents* events, TIdSSLContext& context);
  ~TIdSSLSocket();
  TIdSSLSocket(const TIdSSLSocket&) = delete;
  TIdSSLSocket& operator=(const TIdSSLSocket&) = delete;

  // Binds this object to the connection and the descriptor, sets the name sent to the
  // server (SNI, names only) and, when checkName is set, the name or IP address the server's
  // certificate must carry. Raises EIdOSSLDataBindingError, EIdOSSLConnectError.
  void Attach(int descriptor, const std::string& serverName, bool checkName);
  // One step of the client handshake. Raises EIdOSSLConnectError with the library's reason
  // when the handshake fails or the peer closes during it.
  Outcome ConnectStep();
  // Raise EIdOpenSSLError ("Error reading with SSL." / "Error writing with SSL." and the
  // reason) for a protocol failure such as a tampered or cut stream.
  Outcome Read(void* buffer, int length, int& count);
  Outcome Peek(void* buffer, int length, int& count);
  Outcome Write(const void* buffer, int length, int& count);
  // Sends close_notify once, without waiting for the peer's; not after a fatal failure.
  void Shutdown();
  // Decrypted bytes held by the library, ready for Read.
  int Pending() const;
  // Offers a session of an earlier connection to the same server before the handshake
  // (borrowed: the library takes its own reference).
  void OfferSession(SslSessionHandle* session);
  // Whether the handshake resumed the offered session.
  bool Resumed() const;
  // The session as it stands (with the tickets read so far), owned by the caller, when it
  // can be resumed; else null.
  SslSessionHandle* ResumableSession() const;

  TIdSSLCipher Cipher() const;
  int SystemError() const { return systemError_; }
  TIdSSLEvents* Events() const { return events_; }
  TIdSSLContext& Context() const { return context_; }

 private:
  enum class Step { Handshake, Read, Write };
  Outcome classify(int result, Step step);
  std::string reason(int sslError, int savedErrno);

  const SslApi& api_;
  TIdSSLEvents* events_;
  TIdSSLContext& context_;
  SslHandle* ssl_ = nullptr;
  bool connected_ = false;
  bool failed_ = false;
  // Whether the server's certificate is checked: only then does its verdict explain a failure.
  bool verifying_ = false;
  int systemError_ = 0;
};

}  // namespace td
