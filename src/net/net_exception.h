#pragma once

#include <string>

#include "net/transport_exception.h"

namespace td {

// Failures of the socket stack and of the buffered connection. The base classes
// (EIdException, EIdSocketError, EIdConnClosedGracefully, ...) live in the platform layer.

class EIdInvalidSocket : public EIdException {
 public:
  EIdInvalidSocket() : EIdException("Cannot allocate socket.") {}
};

class EIdStackError : public EIdException {
 public:
  using EIdException::EIdException;
};

// Declared for completeness; the POSIX socket layer needs no start-up, so it is never raised.
class EIdStackInitializationFailed : public EIdStackError {
 public:
  EIdStackInitializationFailed() : EIdStackError("Winsock Initialization Error.") {}
};

class EIdStackSetSizeExceeded : public EIdStackError {
 public:
  EIdStackSetSizeExceeded() : EIdStackError("Set Size Exceeded.") {}
};

class EIdInvalidIPAddress : public EIdStackError {
 public:
  explicit EIdInvalidIPAddress(const std::string& text)
      : EIdStackError(text + " is not a valid IP address.") {}
};

class EIdSocketHandleError : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdCouldNotBindSocket : public EIdSocketHandleError {
 public:
  EIdCouldNotBindSocket()
      : EIdSocketHandleError("Could not bind socket. Address and port are already in use.") {}
};

class EIdCanNotBindPortInRange : public EIdSocketHandleError {
 public:
  EIdCanNotBindPortInRange(int portMin, int portMax)
      : EIdSocketHandleError("Can not bind in port range (" + std::to_string(portMin) + " - " +
                             std::to_string(portMax) + ")") {}
};

class EIdInvalidPortRange : public EIdSocketHandleError {
 public:
  EIdInvalidPortRange(int portMin, int portMax)
      : EIdSocketHandleError("Invalid Port Range (" + std::to_string(portMin) + " - " +
                             std::to_string(portMax) + ")") {}
};

// A SOCKS version was set; this transport connects only directly or through an HTTP proxy.
class EIdSocksError : public EIdException {
 public:
  EIdSocksError() : EIdException("SOCKS proxies are not supported.") {}
};

class EIdAlreadyConnected : public EIdException {
 public:
  EIdAlreadyConnected() : EIdException("Already connected.") {}
};

class EIdConnectTimeout : public EIdException {
 public:
  EIdConnectTimeout() : EIdException("Connect timed out.") {}
};

class EIdConnectException : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdReadTimeout : public EIdException {
 public:
  EIdReadTimeout() : EIdException("Read Timeout") {}
};

// A call that went on longer than its deadline allows; every wait under the deadline ends
// with it.
class EIdCallTimeout : public EIdException {
 public:
  // server, when given, is named in the message ("host:port").
  explicit EIdCallTimeout(int limitMs, const std::string& server = "")
      : EIdException("The call" + (server.empty() ? std::string() : " to " + server) +
                     " took longer than " + secondsText(limitMs) + "."),
        limitMs_(limitMs) {}
  int LimitMs() const { return limitMs_; }

 private:
  // "1 second", "2.5 seconds", "0.001 seconds".
  static std::string secondsText(int milliseconds) {
    std::string text = std::to_string(milliseconds / 1000);
    if (const int fraction = milliseconds % 1000; fraction != 0) {
      std::string digits = std::to_string(1000 + fraction).substr(1);
      while (digits.back() == '0') digits.pop_back();
      text += "." + digits;
    }
    return text + (milliseconds == 1000 ? " second" : " seconds");
  }

  int limitMs_;
};

class EIdReadLnMaxLineLengthExceeded : public EIdException {
 public:
  EIdReadLnMaxLineLengthExceeded() : EIdException("Max line length exceeded.") {}
};

class EIdClosedSocket : public EIdException {
 public:
  EIdClosedSocket() : EIdException("Disconnected.") {}
};

class EIdNotEnoughDataInBuffer : public EIdTCPConnectionError {
 public:
  EIdNotEnoughDataInBuffer() : EIdTCPConnectionError("Not enough data in buffer.") {}
};

class EIdIOHandlerPropInvalid : public EIdTCPConnectionError {
 public:
  EIdIOHandlerPropInvalid() : EIdTCPConnectionError("IOHandler value is not valid") {}
};

class EIdNoDataToRead : public EIdTCPConnectionError {
 public:
  EIdNoDataToRead() : EIdTCPConnectionError("No data to read.") {}
};

class EIdNotConnected : public EIdTCPConnectionError {
 public:
  EIdNotConnected() : EIdTCPConnectionError("Not Connected") {}
};

class EIdFileNotFound : public EIdTCPConnectionError {
 public:
  explicit EIdFileNotFound(const std::string& fileName)
      : EIdTCPConnectionError("File \"" + fileName + "\" not found") {}
};

}  // namespace td
