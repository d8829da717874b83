/*
 * Decides from environment variables whether a call to a host goes through an HTTP proxy, and
 * which one. proxyFromEnvironment takes the first set proxy variable for the scheme. It then
 * checks the host against the caller's bypass list or no_proxy/NO_PROXY with hostInNoProxyList,
 * and only when the host is not bypassed does it parse the proxy value with parseProxyVariable.
 * Parsing locates the authority and the last "@" with split, and uses ValueReader to
 * percent-decode credentials and to raise EProxyVariable with the password masked. Bypass matching
 * cuts the list into entries and compares each one either as an address or CIDR range
 * (parseAddress, inRange) or as a name suffix.
 */
#include "http/proxy_environment.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "net/host_name.h"
#include "net/stack.h"
#include "platform/ascii.h"
#include "platform/utf8.h"

namespace td {
namespace {

// Where the host part starts: after the scheme and the user information. The user
// information ends at the last "@", so that a password with an unencoded "/", "?" or "#" in it
// is still read (and masked) whole; no proxy URL has an "@" after its host.
struct Parts {
  // Index just past the first "://"; at stays npos unless an "@" lies at or after this index.
  std::size_t authority = 0;  // after "SCHEME://", or 0
  std::size_t at = std::string_view::npos;
};

Parts split(std::string_view value) {
  Parts parts;
  if (const std::size_t schemeEnd = value.find("://"); schemeEnd != std::string_view::npos) {
    parts.authority = schemeEnd + 3;
  }
  const std::size_t at = value.rfind('@');
  if (at != std::string_view::npos && at >= parts.authority) parts.at = at;
  return parts;
}

// The value as an error message may quote it: the password, if any, masked.
std::string masked(std::string_view value) {
  const Parts parts = split(value);
  if (parts.at == std::string_view::npos) return std::string(value);
  const std::size_t colon = value.substr(0, parts.at).find(':', parts.authority);
  if (colon == std::string_view::npos) return std::string(value);
  return std::string(value.substr(0, colon + 1)) + "***" + std::string(value.substr(parts.at));
}

// 0 to 15 for a hex digit, -1 for anything else.
int hexValue(char c) {
  if (ascii::isDigit(c)) return c - '0';
  const char lower = ascii::toLower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

class ValueReader {
 public:
  ValueReader(std::string_view variable, std::string_view value)
      : variable_(variable), value_(value) {}

  // Always throws; callers rely on [[noreturn]] to go on after a refusal without an else branch.
  [[noreturn]] void refuse(std::string_view why) const {
    throw EProxyVariable(std::string(variable_) + "=\"" + masked(value_) +
                         "\": " + std::string(why));
  }

  std::string decoded(std::string_view text, std::string_view what) const {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') {
        result += text[i];
        continue;
      }
      // A "%" needs two characters after it. For "a%41" (size 4) at i=1, 3 < 4 holds and "A"
      // results; a "%" among the last two characters is refused.
      const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        refuse("the " + std::string(what) +
               " holds a \"%\" that is not followed by two hex digits");
      }
      // Single bytes of a multi-byte sequence are appended here, so "%C3%A9" passes because
      // validity is checked once on the whole result below.
      result += static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (!utf8::isValid(result)) refuse("the " + std::string(what) + " is not UTF-8 text");
    return result;
  }

 private:
  // Views into the caller's strings; a reader must not outlive the variable and value it was built
  // from.
  std::string_view variable_;
  std::string_view value_;
};

// An IP address as bytes in network order: 4 for IPv4, 16 for IPv6.
struct Address {
  std::array<std::uint8_t, 16> bytes{};
  // Only the first size bytes are meaningful; the rest stay zero.
  int size = 0;
};

std::optional<Address> parseAddress(std::string_view text) {
  Address address;
  if (TIdStack::IsIPv6(text)) {
    in6_addr binary{};
    // inet_pton needs a NUL-terminated string, hence the copy.
    if (::inet_pton(AF_INET6, std::string(text).c_str(), &binary) != 1) return std::nullopt;
    std::copy(binary.s6_addr, binary.s6_addr + 16, address.bytes.begin());
    address.size = 16;
    return address;
  }
  // The forms the connection itself accepts ("127.1" too), so that both agree on the target.
  const std::optional<std::uint32_t> v4 = TIdStack::ParseIP(text);
  if (!v4) return std::nullopt;
  // The top byte of the value goes first, so 0x7F000001 becomes 127, 0, 0, 1.
  for (int i = 0; i < 4; ++i) address.bytes[i] = static_cast<std::uint8_t>(*v4 >> (24 - 8 * i));
  address.size = 4;
  return address;
}

// Whole bytes are compared, then a partial mask for the leftover bits. With bits=12, byte 0 uses
// 0xFF and byte 1 uses 0xF0. With bits=0 any address of the same family matches; different
// families never do.
bool inRange(const Address& address, const Address& network, int bits) {
  if (address.size != network.size) return false;
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    const int mask = bits >= 8 ? 0xFF : (0xFF << (8 - bits)) & 0xFF;
    if ((address.bytes[i] & mask) != (network.bytes[i] & mask)) return false;
  }
  return true;
}

// Used only to pick the error message for an unbracketed address with a port.
bool looksLikeIPv6(std::string_view text) {
  return text.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
}

std::string_view withoutTrailingDot(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  return name;
}

// A name entry in the ASCII form the service URL's host is in, lower case.
std::string comparableName(std::string_view name) {
  try {
    return ascii::lowerCase(asciiHostName(name));
  } catch (const EIdHostName&) {
    return ascii::lowerCase(name);
  }
}

bool entryMatches(std::string_view entry, std::string_view host,
                  const std::optional<Address>& hostAddress) {
  if (entry == "*") return true;
  std::string_view address = entry;
  std::optional<std::string_view> prefix;  // the bits of a CIDR range, after its "/"
  // Entry forms in order: a bracketed address with an optional "/bits"; a "/" range; a single
  // colon taken as HOST:PORT. An entry with two or more colons is tried whole as an IPv6 address.
  if (entry.starts_with('[')) {
    const std::size_t close = entry.find(']');
    if (close == std::string_view::npos) return false;
    address = entry.substr(1, close - 1);
    const std::string_view rest = entry.substr(close + 1);
    if (rest.starts_with('/')) prefix = rest.substr(1);
  } else if (const std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    address = entry.substr(0, slash);
    prefix = entry.substr(slash + 1);
  } else if (const std::size_t colon = entry.find(':');
             colon != std::string_view::npos &&
             entry.find(':', colon + 1) == std::string_view::npos) {
    address = entry.substr(0, colon);  // HOST:PORT; the port does not matter
  }
  if (const std::optional<Address> network = parseAddress(address)) {
    if (!hostAddress) return false;
    int bits = network->size * 8;
    if (prefix) {
      // The prefix may not exceed the address width (32 or 128), which also keeps inRange within
      // the 16 bytes.
      const auto parsed = ascii::parseDecimal(*prefix, 0, bits);
      if (!parsed) return false;
      bits = static_cast<int>(*parsed);
    }
    return inRange(*hostAddress, *network, bits);
  }
  // A name entry never matches an address host, and a "/" after a name makes the entry match
  // nothing.
  if (hostAddress || prefix) return false;
  std::string_view name = address;
  // "*.example.com" becomes ".example.com" and then "example.com".
  if (name.starts_with("*.")) name.remove_prefix(1);
  if (name.starts_with('.')) name.remove_prefix(1);
  name = withoutTrailingDot(name);
  if (name.empty()) return false;
  const std::string wanted = comparableName(name);
  const std::string target = ascii::lowerCase(withoutTrailingDot(host));
  return target == wanted || (target.size() > wanted.size() && target.ends_with(wanted) &&
                              target[target.size() - wanted.size() - 1] == '.');
}

// The first of the names whose value is set and not empty, with its name.
std::optional<std::pair<std::string, std::string>> firstSet(
    const EnvironmentLookup& lookup, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    // Names are tried in the order given, and an empty value is skipped like an unset one.
    if (std::optional<std::string> value = lookup(name); value && !value->empty()) {
      return std::make_pair(std::string(name), std::move(*value));
    }
  }
  return std::nullopt;
}

}  // namespace

EnvironmentLookup processEnvironment() {
  // The environment is read at each lookup, not once when the lookup is made.
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

EnvironmentProxy parseProxyVariable(std::string_view variable, std::string_view value) {
  const ValueReader reader(variable, value);
  // Checked first, so the splitting below never has to deal with blanks or control characters.
  if (std::any_of(value.begin(), value.end(), ascii::isSpaceOrControlOrDelete)) {
    reader.refuse("the value holds a blank or a control character");
  }
  const Parts parts = split(value);
  if (parts.authority > 0) {
    const std::string_view scheme = value.substr(0, parts.authority - 3);
    if (!ascii::equalsIgnoringCase(scheme, "http")) {
      reader.refuse("the proxy scheme \"" + std::string(scheme) +
                    "://\" is not supported; give an HTTP proxy as http://HOST:PORT");
    }
  }
  EnvironmentProxy proxy;
  proxy.variable = variable;
  std::string_view rest = value.substr(parts.authority);
  if (parts.at != std::string_view::npos) {
    const std::string_view userInfo = value.substr(parts.authority, parts.at - parts.authority);
    // Only the first colon splits user from password, so the password may itself contain colons.
    const std::size_t colon = userInfo.find(':');
    proxy.user = reader.decoded(userInfo.substr(0, colon), "user name");
    if (colon != std::string_view::npos) {
      proxy.password = reader.decoded(userInfo.substr(colon + 1), "password");
    }
    rest = value.substr(parts.at + 1);
  }
  // A path, query or fragment after the host and port is dropped.
  rest = rest.substr(0, rest.find_first_of("/?#"));

  std::string_view host = rest;
  std::string_view port;
  bool hasPort = false;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || !TIdStack::IsIPv6(rest.substr(1, close - 1))) {
      reader.refuse("the brackets hold no IPv6 address");
    }
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) {
      reader.refuse("only a port may follow the IPv6 address");
    }
    hasPort = !after.empty();
    if (hasPort) port = after.substr(1);
  } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
    // "::1:3128" could be an address without a port as well as "::1" with one; "p:31:28" is
    // a name with a bad port.
    if (rest.find(':', colon + 1) != std::string_view::npos && looksLikeIPv6(rest)) {
      reader.refuse("an IPv6 address goes in brackets, as in http://[::1]:3128");
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    hasPort = true;
  }
  if (host.empty()) reader.refuse("there is no proxy host");
  if (hasPort) {
    const std::optional<int> number = ascii::parsePort(port);
    if (!number || *number == 0) reader.refuse("bad port \"" + std::string(port) + "\"");
    // Reached only with a valid number, since refuse throws. Without a port, the struct's default
    // of 80 stays.
    proxy.port = *number;
  }
  try {
    proxy.host = asciiHostName(host);
  } catch (const EIdHostName& error) {
    reader.refuse(error.what());
  }
  return proxy;
}

bool hostInNoProxyList(std::string_view list, std::string_view host) {
  // The address is parsed once for the host and reused for every entry.
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  const std::optional<Address> hostAddress = parseAddress(host);
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = start;
    while (end < list.size() && list[end] != ',' && !ascii::isSpaceOrControl(list[end])) ++end;
    const std::string_view entry = list.substr(start, end - start);
    if (!entry.empty() && entryMatches(entry, host, hostAddress)) return true;
    start = end + 1;
  }
  return false;
}

ProxyFromEnvironment proxyFromEnvironment(const EnvironmentLookup& lookup, bool https,
                                          std::string_view host,
                                          std::optional<std::string_view> noProxyList,
                                          std::string_view noProxyName) {
  ProxyFromEnvironment result;
  const auto proxyVariable =
      https ? firstSet(lookup, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            : firstSet(lookup, {"http_proxy", "all_proxy", "ALL_PROXY"});
  // Without a proxy variable, bypassedBy stays empty even when the list names the host.
  if (!proxyVariable) return result;
  // A given list replaces the environment's entirely; an empty one bypasses nothing, and no_proxy
  // is then not read.
  if (noProxyList) {
    if (hostInNoProxyList(*noProxyList, host)) {
      result.bypassedBy = noProxyName;
      return result;
    }
  } else if (const auto bypass = firstSet(lookup, {"no_proxy", "NO_PROXY"});
             bypass && hostInNoProxyList(bypass->second, host)) {
    result.bypassedBy = bypass->first;
    return result;
  }
  // Parsed last, so a bypassed host never meets an unusable proxy value; this may throw
  // EProxyVariable.
  result.proxy = parseProxyVariable(proxyVariable->first, proxyVariable->second);
  return result;
}

}  // namespace td
