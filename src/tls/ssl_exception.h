#pragma once

#include <string>

#include "net/transport_exception.h"

namespace td {

// Failures of the TLS transport. Where the library gave a reason, the message carries it
// on a second line ("Error connecting with SSL.\ncertificate verify failed ...").
class EIdOpenSSLError : public EIdException {
 public:
  using EIdException::EIdException;
};

// The library or one of the files the context needs could not be loaded.
class EIdOpenSSLLoadError : public EIdOpenSSLError {
 public:
  using EIdOpenSSLError::EIdOpenSSLError;
};

class EIdOSSLCouldNotLoadSSLLibrary : public EIdOpenSSLLoadError {
 public:
  EIdOSSLCouldNotLoadSSLLibrary() : EIdOpenSSLLoadError("Could not load SSL library.") {}
};

class EIdOSSLLoadingRootCertError : public EIdOpenSSLLoadError {
 public:
  EIdOSSLLoadingRootCertError() : EIdOpenSSLLoadError("Could not load root certificate.") {}
};

class EIdOSSLLoadingCertError : public EIdOpenSSLLoadError {
 public:
  EIdOSSLLoadingCertError() : EIdOpenSSLLoadError("Could not load certificate.") {}
};

class EIdOSSLLoadingKeyError : public EIdOpenSSLLoadError {
 public:
  EIdOSSLLoadingKeyError() : EIdOpenSSLLoadError("Could not load key, check password.") {}
};

class EIdOSSLModeNotSet : public EIdOpenSSLError {
 public:
  EIdOSSLModeNotSet() : EIdOpenSSLError("Mode has not been set.") {}
};

class EIdOSSLGetMethodError : public EIdOpenSSLError {
 public:
  EIdOSSLGetMethodError() : EIdOpenSSLError("Error geting SSL method.") {}
};

class EIdOSSLCreatingContextError : public EIdOpenSSLError {
 public:
  EIdOSSLCreatingContextError() : EIdOpenSSLError("Error creating SSL context.") {}
};

class EIdOSSLSettingCipherError : public EIdOpenSSLError {
 public:
  EIdOSSLSettingCipherError() : EIdOpenSSLError("SetCipher failed.") {}
};

class EIdOSSLDataBindingError : public EIdOpenSSLError {
 public:
  EIdOSSLDataBindingError() : EIdOpenSSLError("Error binding data to SSL socket.") {}
};

class EIdOSSLConnectError : public EIdOpenSSLError {
 public:
  explicit EIdOSSLConnectError(const std::string& reason)
      : EIdOpenSSLError("Error connecting with SSL.\n" + reason) {}
};

// The server side's handshake failure; this client never accepts connections.
class EIdOSSLAcceptError : public EIdOpenSSLError {
 public:
  explicit EIdOSSLAcceptError(const std::string& reason)
      : EIdOpenSSLError("Error accepting connection with SSL.\n" + reason) {}
};

// A protocol reply refused on a TLS connection.
class EIdSSLProtocolReplyError : public EIdProtocolReplyError {
 public:
  using EIdProtocolReplyError::EIdProtocolReplyError;
};

}  // namespace td
