#pragma once

#include <exception>
#include <string>
#include <utility>

namespace td {

// Root of every exception the system raises: a fixed, readable message and nothing else.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 protected:
  void setMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
};

// Root of every failure the transport raises; callers that only need to know "the network
// call failed" catch this. It lives here because the encoders below the transport raise it too.
class EIdException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace td
