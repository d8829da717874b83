#pragma once

#include <string>

#include "tls/ssl_library.h"
#include "tls/ssl_options.h"

namespace td {

class TIdX509;

// What the library's callbacks report during a handshake; the handler that owns the context
// answers them, so the context needs to know nothing of the handler.
class TIdSSLEvents {
 public:
  virtual void StatusInfo(const std::string& text) = 0;
  virtual void GetPassword(std::string& password) = 0;
  // Asked for each certificate of the server's chain; false refuses the connection.
  virtual bool VerifyPeer(TIdX509& certificate) = 0;

 protected:
  ~TIdSSLEvents() = default;
};

// The library context TLS connections are made from: method, trusted roots, own certificate
// and key, cipher list and verification, built from a copy of the handler's options.
class TIdSSLContext {
 public:
  // Loads the library on first use. Raises EIdOSSLCouldNotLoadSSLLibrary.
  TIdSSLContext(TIdSSLEvents* events, const TIdSSLOptions& options, bool verifyCallbackWanted,
                bool statusCallbackWanted);
  ~TIdSSLContext();
  TIdSSLContext(const TIdSSLContext&) = delete;
  TIdSSLContext& operator=(const TIdSSLContext&) = delete;

  // Builds the library context for a client (an unassigned mode counts as client). Raises
  // EIdOSSLModeNotSet, EIdOSSLGetMethodError, EIdOSSLCreatingContextError,
  // EIdOSSLLoadingRootCertError, EIdOSSLLoadingCertError, EIdOSSLLoadingKeyError,
  // EIdOSSLSettingCipherError; a failure leaves no library context.
  void BuildForClient();
  // Loads the root certificates into a client context (built without them, so that the
  // first flight of a handshake need not wait for them); once, before the server's
  // certificate is checked. Raises EIdOSSLLoadingRootCertError, and again on every later
  // call once loading has failed (a context whose roots failed serves no connection).
  void LoadTrust();
  // Whether loading the roots has failed.
  bool TrustFailed() const { return trustFailed_; }

  const SslApi& Api() const { return *api_; }
  // Null until built.
  SslContextHandle* Handle() const { return handle_; }
  const TIdSSLOptions& Options() const { return options_; }
  // Null when nobody listens.
  TIdSSLEvents* Events() const { return events_; }
  bool VerifyCallbackWanted() const { return verifyCallbackWanted_; }
  bool StatusCallbackWanted() const { return statusCallbackWanted_; }

 private:
  void build(TIdSSLMode mode);
  void release();

  const SslApi* api_;
  SslContextHandle* handle_ = nullptr;
  TIdSSLEvents* events_;
  TIdSSLOptions options_;
  bool verifyCallbackWanted_;
  bool statusCallbackWanted_;
  bool trustPending_ = false;
  bool trustFailed_ = false;
};

}  // namespace td
