#include "http/service_url.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/ascii.h"

namespace td {
namespace {

// Both programs read at most six digits, leading zeros included, before this parser was
// theirs; the common reading stays.
constexpr std::size_t kMaxPortDigits = 6;

// "-0" reads as 0 and is refused with it.
std::optional<int> portNumber(std::string_view text) {
  if (text.size() > kMaxPortDigits) return std::nullopt;
  const std::optional<int> port = ascii::parsePort(text);
  if (!port || *port == 0) return std::nullopt;
  return port;
}

std::string describe(ServiceUrlFault fault, std::string_view url, std::string_view portText) {
  const std::string quoted = "The URL \"" + std::string(url) + "\"";
  switch (fault) {
    case ServiceUrlFault::BlankOrControl:
      return quoted + " holds a blank or a control character";
    case ServiceUrlFault::Scheme:
      return quoted + " does not start with http:// or https://";
    case ServiceUrlFault::UserInfo:
      return quoted + " carries user information";
    case ServiceUrlFault::NoHost:
      return quoted + " has no host";
    case ServiceUrlFault::Port:
      break;
  }
  return quoted + " has the port \"" + std::string(portText) + "\", not one from 1 to 65535";
}

}  // namespace

EServiceUrl::EServiceUrl(ServiceUrlFault fault, std::string_view url, std::string portText)
    : EIdURIException(describe(fault, url, portText)),
      fault_(fault),
      portText_(std::move(portText)) {}

ServiceUrl parseServiceUrl(std::string_view url, std::string_view defaultEndPoint) {
  if (std::any_of(url.begin(), url.end(), ascii::isSpaceOrControlOrDelete)) {
    throw EServiceUrl(ServiceUrlFault::BlankOrControl, url);
  }
  const TIdURI uri(url);
  const bool https = uri.Protocol == "https";
  // The split reads "\" as "/", but the scheme must stand as it is sent.
  if ((!https && uri.Protocol != "http") || !url.starts_with(uri.Protocol + "://")) {
    throw EServiceUrl(ServiceUrlFault::Scheme, url);
  }
  // The split drops an empty user name, an empty port and whether a path was given at all;
  // the authority as typed tells. It ends where the split ends it, at the first slash.
  const std::string_view rest = url.substr(uri.Protocol.size() + 3);
  const std::size_t pathStart = rest.find_first_of("/\\");
  const std::string_view authority = rest.substr(0, pathStart);
  if (authority.find('@') != std::string_view::npos) {
    throw EServiceUrl(ServiceUrlFault::UserInfo, url);
  }
  if (uri.Host.empty()) throw EServiceUrl(ServiceUrlFault::NoHost, url);

  ServiceUrl result{uri.Host, https ? 443 : 80, std::string(defaultEndPoint), https};
  if (authority.find(':') != std::string_view::npos) {
    const std::optional<int> port = portNumber(uri.Port);
    if (!port) throw EServiceUrl(ServiceUrlFault::Port, url, uri.Port);
    result.port = *port;
  }
  // The path goes on as typed: the engine splits the whole URL again when it sends the call.
  if (pathStart != std::string_view::npos) {
    result.endPoint = std::string(rest.substr(pathStart));
    TIdURI::NormalizeSlashes(result.endPoint);
  }
  return result;
}

}  // namespace td
