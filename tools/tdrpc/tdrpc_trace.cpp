#include "tdrpc/tdrpc_trace.h"

#include "platform/ascii.h"

namespace td::tdrpc {
namespace {

std::string readAll(Stream& stream) {
  const auto size = static_cast<std::size_t>(stream.size());
  std::string bytes(size, '\0');
  stream.setPosition(0);
  stream.readBuffer(bytes.data(), size);
  stream.setPosition(0);
  return bytes;
}

}  // namespace

std::string maskCredentials(std::string_view line) {
  // Masked wherever such a line appears, the XML included: hiding too much in a trace costs
  // nothing, showing a password costs the account.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  const std::string_view name = ascii::trim(line.substr(0, colon));
  if (!ascii::equalsIgnoringCase(name, "Authorization") &&
      !ascii::equalsIgnoringCase(name, "Proxy-Authorization")) {
    return std::string(line);
  }
  // The scheme stays readable ("Basic"); the credentials after it do not.
  const std::string_view value = ascii::trim(line.substr(colon + 1));
  const std::size_t blank = value.find(' ');
  std::string masked(line.substr(0, colon + 1));
  masked += ' ';
  if (blank != std::string_view::npos) {
    masked += value.substr(0, blank);
    masked += ' ';
  }
  masked += "****";
  return masked;
}

void ExchangeTrace::Send(Stream& stream) {
  record(stream, sent_);
  TIdConnectionIntercept::Send(stream);
}

void ExchangeTrace::Receive(Stream& stream) {
  TIdConnectionIntercept::Receive(stream);
  record(stream, received_);
}

void ExchangeTrace::Disconnect() {
  TIdConnectionIntercept::Disconnect();
  flush();
}

void ExchangeTrace::flush() {
  for (Direction* direction : {&sent_, &received_}) {
    if (direction->pending.empty()) continue;
    writeLine(direction->pending, *direction);
    direction->pending.clear();
  }
  out_.flush();
}

void ExchangeTrace::record(Stream& stream, Direction& direction) {
  // Lines may arrive split over several reads: only whole lines are written, the rest waits,
  // until the other side speaks (a request's XML has no line end before the reply comes).
  Direction& other = &direction == &sent_ ? received_ : sent_;
  if (!other.pending.empty()) {
    writeLine(other.pending, other);
    other.pending.clear();
  }
  direction.pending += readAll(stream);
  std::size_t start = 0;
  for (std::size_t end = direction.pending.find('\n'); end != std::string::npos;
       end = direction.pending.find('\n', start)) {
    std::string_view line(direction.pending.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    writeLine(line, direction);
    start = end + 1;
  }
  direction.pending.erase(0, start);
}

void ExchangeTrace::writeLine(std::string_view line, const Direction& direction) {
  out_ << direction.prefix << (&direction == &sent_ ? maskCredentials(line) : std::string(line))
       << '\n';
}

}  // namespace td::tdrpc
