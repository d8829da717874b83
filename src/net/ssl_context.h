#pragma once

#include "net/ssl_library.h"
#include "net/ssl_options.h"

namespace td {

class TIdSSLIOHandlerSocket;

// The library context TLS connections are made from: method, trusted roots, own certificate
// and key, cipher list and verification, built from a copy of the handler's options.
class TIdSSLContext {
 public:
  // Loads the library on first use. Raises EIdOSSLCouldNotLoadSSLLibrary.
  TIdSSLContext(TIdSSLIOHandlerSocket* parent, const TIdSSLOptions& options,
                bool verifyCallbackWanted, bool statusCallbackWanted);
  ~TIdSSLContext();
  TIdSSLContext(const TIdSSLContext&) = delete;
  TIdSSLContext& operator=(const TIdSSLContext&) = delete;

  // Builds the library context for a client (an unassigned mode counts as client). Raises
  // EIdOSSLModeNotSet, EIdOSSLGetMethodError, EIdOSSLCreatingContextError,
  // EIdOSSLLoadingRootCertError, EIdOSSLLoadingCertError, EIdOSSLLoadingKeyError,
  // EIdOSSLSettingCipherError; a failure leaves no library context.
  void BuildForClient();

  const SslApi& Api() const { return *api_; }
  // Null until built.
  SslContextHandle* Handle() const { return handle_; }
  const TIdSSLOptions& Options() const { return options_; }
  TIdSSLIOHandlerSocket* Parent() const { return parent_; }
  bool VerifyCallbackWanted() const { return verifyCallbackWanted_; }
  bool StatusCallbackWanted() const { return statusCallbackWanted_; }

 private:
  void build(TIdSSLMode mode);
  void release();

  const SslApi* api_;
  SslContextHandle* handle_ = nullptr;
  TIdSSLIOHandlerSocket* parent_;
  TIdSSLOptions options_;
  bool verifyCallbackWanted_;
  bool statusCallbackWanted_;
};

}  // namespace td
