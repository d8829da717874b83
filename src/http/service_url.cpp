#include "http/service_url.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "net/host_name.h"
#include "net/stack.h"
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

std::string describe(ServiceUrlFault fault, std::string_view url, std::string_view detail) {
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
    case ServiceUrlFault::BadAddress:
      return quoted + " has no IPv6 address in its brackets";
    case ServiceUrlFault::HostName:
      return std::string(detail);
    case ServiceUrlFault::Port:
      break;
  }
  return quoted + " has the port \"" + std::string(detail) + "\", not one from 1 to 65535";
}

}  // namespace

EServiceUrl::EServiceUrl(ServiceUrlFault fault, std::string_view url, std::string detail)
    : EIdURIException(describe(fault, url, detail)), fault_(fault), portText_(std::move(detail)) {}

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
  // the authority as typed tells. It ends where the split ends it, at the first slash,
  // question mark or number sign.
  const std::string_view rest = url.substr(uri.Protocol.size() + 3);
  const std::size_t authorityEnd = rest.find_first_of("/\\?#");
  const std::string_view authority = rest.substr(0, authorityEnd);
  if (authority.find('@') != std::string_view::npos) {
    throw EServiceUrl(ServiceUrlFault::UserInfo, url);
  }
  if (uri.Host.empty()) throw EServiceUrl(ServiceUrlFault::NoHost, url);

  // After the host come nothing or ":" and the port; a host in brackets is an IPv6 address.
  std::string_view afterHost = authority;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos || !TIdStack::IsIPv6(authority.substr(1, close - 1))) {
      throw EServiceUrl(ServiceUrlFault::BadAddress, url);
    }
    afterHost = authority.substr(close + 1);
    if (!afterHost.empty() && afterHost.front() != ':') {
      throw EServiceUrl(ServiceUrlFault::BadAddress, url);
    }
  }
  ServiceUrl result{uri.Host, https ? 443 : 80, std::string(defaultEndPoint), https};
  try {
    result.host = asciiHostName(uri.Host);
  } catch (const EIdHostName& error) {
    throw EServiceUrl(ServiceUrlFault::HostName, url, error.what());
  }
  if (afterHost.find(':') != std::string_view::npos) {
    const std::optional<int> port = portNumber(uri.Port);
    if (!port) throw EServiceUrl(ServiceUrlFault::Port, url, uri.Port);
    result.port = *port;
  }
  // The path and query go on as typed: the engine splits the whole URL again when it sends
  // the call. A fragment stays with the client.
  if (authorityEnd != std::string_view::npos) {
    std::string endPoint(rest.substr(authorityEnd, rest.find('#', authorityEnd) - authorityEnd));
    TIdURI::NormalizeSlashes(endPoint);
    if (endPoint.starts_with('?')) endPoint.insert(0, "/");
    if (!endPoint.empty()) result.endPoint = std::move(endPoint);
  }
  return result;
}

}  // namespace td
