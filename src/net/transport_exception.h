#pragma once

#include <string>

#include "platform/exception.h"

namespace td {

// Conditions that end an operation without being errors the user must see.
class EIdSilentException : public EIdException {
 public:
  using EIdException::EIdException;
};

// The peer closed the connection and every byte it sent has been consumed.
class EIdConnClosedGracefully : public EIdSilentException {
 public:
  EIdConnClosedGracefully() : EIdSilentException("Connection Closed Gracefully.") {}
};

// Misuse of a connection: reading without one, taking more bytes than are buffered.
class EIdTCPConnectionError : public EIdException {
 public:
  using EIdException::EIdException;
};

// A protocol reply with a code the caller did not accept; the code is kept for the caller.
class EIdProtocolReplyError : public EIdException {
 public:
  EIdProtocolReplyError(int replyErrorCode, std::string message)
      : EIdException(std::move(message)), replyErrorCode_(replyErrorCode) {}
  int ReplyErrorCode() const { return replyErrorCode_; }

 private:
  int replyErrorCode_;
};

// A failed socket call. The code is the transport's own numbering (10061 is a refused
// connection), not the platform's errno, so that messages read the same everywhere.
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(int lastError, std::string message)
      : EIdException(std::move(message)), lastError_(lastError) {}
  int LastError() const { return lastError_; }

 private:
  int lastError_;
};

class EIdFailedToRetreiveTimeZoneInfo : public EIdException {
 public:
  EIdFailedToRetreiveTimeZoneInfo()
      : EIdException("Failed attempting to retrieve time zone information.") {}
};

}  // namespace td
