#include "tls/ssl_context.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "tls/ssl_exception.h"
#include "tls/ssl_socket.h"
#include "tls/x509.h"

namespace td {
namespace {

// The library may call back on any thread that uses a connection; the handlers' events are
// not written for concurrent calls.
std::mutex gPasswordLock;
std::mutex gInfoLock;
std::mutex gVerifyLock;

const SslMethod* chooseMethod(const SslApi& api, TIdSSLVersion version, TIdSSLMode mode) {
  if (mode == sslmUnassigned) throw EIdOSSLModeNotSet();
  switch (version) {
    case sslvSSLv2:
    case sslvSSLv23:
    case sslvSSLv3:
    case sslvTLSv1:
      // The library offers no fixed old versions any more; the flexible method negotiates
      // the best both sides support.
      if (mode == sslmClient) return api.TLS_client_method();
      if (mode == sslmServer) return api.TLS_server_method();
      return api.TLS_method();
  }
  throw EIdOSSLGetMethodError();
}

TIdSSLSocket* socketOf(const SslApi& api, const SslHandle* ssl) {
  return ssl == nullptr ? nullptr : static_cast<TIdSSLSocket*>(api.SSL_get_ex_data(ssl, 0));
}

// No exception may unwind through the library's frames: every callback catches all.

int passwordCallback(char* buffer, int size, int, void* userData) {
  if (buffer == nullptr || size <= 0) return 0;
  try {
    std::lock_guard lock(gPasswordLock);
    std::string password;
    auto* context = static_cast<TIdSSLContext*>(userData);
    TIdSSLEvents* events = context != nullptr ? context->Events() : nullptr;
    if (events != nullptr) events->GetPassword(password);
    const std::size_t copied = std::min(password.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, password.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
  } catch (...) {
    buffer[0] = '\0';
    return 0;
  }
}

void infoCallback(const SslHandle* ssl, int, int) {
  try {
    const SslApi* api = LoadSslLibrary();
    if (api == nullptr) return;
    std::lock_guard lock(gInfoLock);
    TIdSSLSocket* socket = socketOf(*api, ssl);
    TIdSSLEvents* events = socket != nullptr ? socket->Events() : nullptr;
    if (events == nullptr) return;
    const char* state = api->SSL_state_string_long(ssl);
    events->StatusInfo("SSL status: \"" + std::string(state != nullptr ? state : "") + "\"");
  } catch (...) {
    // A failing status handler must not break the handshake.
  }
}

int verifyCallback(int preverifyOk, X509StoreContextHandle* store) {
  const SslApi* api = LoadSslLibrary();
  if (api == nullptr) return 0;
  std::lock_guard lock(gVerifyLock);
  try {
    auto* ssl = static_cast<SslHandle*>(
        api->X509_STORE_CTX_get_ex_data(store, api->SSL_get_ex_data_X509_STORE_CTX_idx()));
    TIdSSLSocket* socket = socketOf(*api, ssl);
    if (socket == nullptr) return preverifyOk;
    bool verdict = preverifyOk > 0;
    const int maximumDepth = socket->Context().Options().VerifyDepth;
    if (maximumDepth > 0 && api->X509_STORE_CTX_get_error_depth(store) > maximumDepth) {
      verdict = false;
    }
    bool verified = true;
    if (TIdSSLEvents* events = socket->Events()) {
      TIdX509 certificate(*api, api->X509_STORE_CTX_get_current_cert(store));
      verified = events->VerifyPeer(certificate);
    }
    return verified && verdict ? 1 : 0;
  } catch (...) {
    // A verifier that fails has not said yes.
    return 0;
  }
}

// Checks the server's chain, loading the roots first if they are not loaded yet: a server on
// the same machine may answer before the handshake's first step has returned.
int verifyChainCallback(X509StoreContextHandle* store, void* argument) {
  auto* context = static_cast<TIdSSLContext*>(argument);
  try {
    context->LoadTrust();
  } catch (...) {
    return 0;
  }
  return context->Api().X509_verify_cert(store);
}

}  // namespace

TIdSSLContext::TIdSSLContext(TIdSSLEvents* events, const TIdSSLOptions& options,
                             bool verifyCallbackWanted, bool statusCallbackWanted)
    : api_(LoadSslLibrary()),
      events_(events),
      options_(options),
      verifyCallbackWanted_(verifyCallbackWanted),
      statusCallbackWanted_(statusCallbackWanted) {
  if (api_ == nullptr) throw EIdOSSLCouldNotLoadSSLLibrary();
}

TIdSSLContext::~TIdSSLContext() {
  release();
}

void TIdSSLContext::release() {
  if (handle_ != nullptr) api_->SSL_CTX_free(handle_);
  handle_ = nullptr;
}

void TIdSSLContext::BuildForClient() {
  try {
    build(options_.Mode == sslmUnassigned ? sslmClient : options_.Mode);
  } catch (...) {
    release();
    api_->ERR_clear_error();
    throw;
  }
}

void TIdSSLContext::build(TIdSSLMode mode) {
  release();
  trustPending_ = false;
  trustFailed_ = false;
  const SslMethod* method = chooseMethod(*api_, options_.Method, mode);
  handle_ = api_->SSL_CTX_new(method);
  if (handle_ == nullptr) throw EIdOSSLCreatingContextError();

  api_->SSL_CTX_set_default_passwd_cb(handle_, passwordCallback);
  api_->SSL_CTX_set_default_passwd_cb_userdata(handle_, this);
  const bool ownRoots = !options_.RootCertFile.empty() || !options_.VerifyDirs.empty();
  if (ownRoots) {
    // Roots given explicitly are the only ones trusted. A client needs them only for the
    // server's certificate, so it reads them while its first flight is on the way.
    trustPending_ = true;
    if (mode != sslmClient) {
      LoadTrust();
    } else {
      api_->SSL_CTX_set_cert_verify_callback(handle_, verifyChainCallback, this);
    }
  } else {
    api_->SSL_CTX_set_default_verify_paths(handle_);
  }
  if (!options_.CertFile.empty() && api_->SSL_CTX_use_certificate_file(
                                        handle_, options_.CertFile.c_str(), kSslFiletypePem) <= 0) {
    throw EIdOSSLLoadingCertError();
  }
  if (!options_.KeyFile.empty() &&
      (api_->SSL_CTX_use_PrivateKey_file(handle_, options_.KeyFile.c_str(), kSslFiletypePem) <= 0 ||
       api_->SSL_CTX_check_private_key(handle_) <= 0)) {
    throw EIdOSSLLoadingKeyError();
  }
  if (statusCallbackWanted_) api_->SSL_CTX_set_info_callback(handle_, infoCallback);
  // Without a list of its own the library's default applies; the historical wide list
  // would offer ciphers nobody should use.
  if (!options_.CipherList.empty() &&
      api_->SSL_CTX_set_cipher_list(handle_, options_.CipherList.c_str()) <= 0) {
    throw EIdOSSLSettingCipherError();
  }
  TIdSSLVerifyModeSet verifyMode = options_.VerifyMode;
  if (options_.VerifyServer) verifyMode |= sslvrfPeer;
  if (verifyMode != 0) {
    api_->SSL_CTX_set_verify(
        handle_, static_cast<int>(verifyMode),
        verifyCallbackWanted_ || options_.VerifyDepth > 0 ? verifyCallback : nullptr);
    if (options_.VerifyDepth > 0) api_->SSL_CTX_set_verify_depth(handle_, options_.VerifyDepth);
  }
  // The names of the roots a server accepts client certificates from; a client sends none.
  if (!options_.RootCertFile.empty() && mode != sslmClient) {
    if (X509NameStack* names = api_->SSL_load_client_CA_file(options_.RootCertFile.c_str())) {
      api_->SSL_CTX_set_client_CA_list(handle_, names);
    }
  }
}

void TIdSSLContext::LoadTrust() {
  if (trustFailed_) throw EIdOSSLLoadingRootCertError();
  if (!trustPending_ || handle_ == nullptr) return;
  trustPending_ = false;
  const char* file = options_.RootCertFile.empty() ? nullptr : options_.RootCertFile.c_str();
  const char* directory = options_.VerifyDirs.empty() ? nullptr : options_.VerifyDirs.c_str();
  // Fails, too, for a file that holds no certificate.
  if (api_->SSL_CTX_load_verify_locations(handle_, file, directory) <= 0) {
    api_->ERR_clear_error();
    trustFailed_ = true;
    throw EIdOSSLLoadingRootCertError();
  }
}

}  // namespace td
