#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "net/connection_intercept.h"

namespace td::tdrpc {

// Writes the HTTP exchange of a call as text lines: "> " before what was sent (request head
// and XML), "< " before what came back (reply head and XML). The values of Authorization and
// Proxy-Authorization lines are masked, so that a trace can be passed on safely.
class ExchangeTrace : public TIdConnectionIntercept {
 public:
  explicit ExchangeTrace(std::ostream& out) : out_(out) {}

  void Send(Stream& stream) override;
  void Receive(Stream& stream) override;
  void Disconnect() override;
  // Writes a last line that had no line end yet.
  void flush();

 private:
  struct Direction {
    const char* prefix;
    std::string pending;
  };
  void record(Stream& stream, Direction& direction);
  void writeLine(std::string_view line, const Direction& direction);

  std::ostream& out_;
  Direction sent_{"> ", {}};
  Direction received_{"< ", {}};
};

// A header line with its credentials replaced: "Authorization: Basic ****"; other lines as
// they are.
std::string maskCredentials(std::string_view line);

}  // namespace td::tdrpc
