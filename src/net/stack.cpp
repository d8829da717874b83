/*
 * Implements the platform-independent parts of TIdStack: registering the instance in an atomic
 * global that GStack() reads, name resolution that settles localhost, literal addresses and a test
 * override before asking the system, IPv4 text parsing and formatting, and turning a failed call's
 * code into EIdSocketError. The derived stack supplies the platform calls such as HostAddresses
 * and WSGetLastError. Codes fetched by CheckForSocketError are kept per thread, so LastError gives
 * the calling thread's last checked failure.
 */
#include "net/stack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>

#include "net/net_exception.h"
#include "net/protocol_text.h"
#include "platform/ascii.h"

namespace td {
namespace {

// The constructor sets it and the destructor clears it; readers use acquire loads.
std::atomic<TIdStack*> gStack{nullptr};
thread_local int tLastError = 0;

// Maps a transport code to its message; an unlisted code gets no message text, leaving only the
// number line.
const char* socketErrorText(int code) {
  switch (code) {
    case 10004:
      return "Interrupted system call.";
    case 10009:
      return "Bad file number.";
    case 10013:
      return "Access denied.";
    case 10014:
      return "Bad address.";
    case 10022:
      return "Invalid argument.";
    case 10024:
      return "Too many open files.";
    case 10035:
      return "Operation would block. ";
    case 10036:
      return "Operation now in progress.";
    case 10037:
      return "Operation already in progress.";
    case 10038:
      return "Socket operation on non-socket.";
    case 10039:
      return "Destination address required.";
    case 10040:
      return "Message too long.";
    case 10041:
      return "Protocol wrong type for socket.";
    case 10042:
      return "Bad protocol option.";
    case 10043:
      return "Protocol not supported.";
    case 10044:
      return "Socket type not supported.";
    case 10045:
      return "Operation not supported on socket.";
    case 10046:
      return "Protocol family not supported.";
    case 10047:
      return "Address family not supported by protocol family.";
    case 10048:
      return "Address already in use.";
    case 10049:
      return "Cannot assign requested address.";
    case 10050:
      return "Network is down.";
    case 10051:
      return "Network is unreachable.";
    case 10052:
      return "Net dropped connection or reset.";
    case 10053:
      return "Software caused connection abort.";
    case 10054:
      return "Connection reset by peer.";
    case 10055:
      return "No buffer space available.";
    case 10056:
      return "Socket is already connected.";
    case 10057:
      return "Socket is not connected.";
    case 10058:
      return "Cannot send or receive after socket is closed.";
    case 10059:
      return "Too many references, cannot splice.";
    case 10060:
      return "Connection timed out.";
    case 10061:
      return "Connection refused.";
    case 10062:
      return "Too many levels of symbolic links.";
    case 10063:
      return "File name too long.";
    case 10064:
      return "Host is down.";
    case 10065:
      return "No route to host.";
    case 10066:
      return "Directory not empty";
    case 11001:
      return "Host not found.";
    default:
      return "";
  }
}

}  // namespace

TIdStack::TIdStack() {
  // The most recently constructed stack is the one GStack() returns.
  gStack.store(this, std::memory_order_release);
}

TIdStack::~TIdStack() {
  TIdStack* self = this;
  // Clears the global only while it still points to this stack, so destroying an older stack
  // leaves a newer one reachable.
  gStack.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

TIdStack* GStack() {
  return gStack.load(std::memory_order_acquire);
}

std::string TIdStack::ResolveHost(const std::string& host, const TIdDeadline& deadline) {
  return ResolveHostAddresses(host, deadline).front();
}

std::vector<std::string> TIdStack::ResolveHostAddresses(const std::string& host,
                                                        const TIdDeadline& deadline) {
  // Matched in any case, always the IPv4 loopback, with no lookup.
  if (ascii::equalsIgnoringCase(host, "LOCALHOST")) return {"127.0.0.1"};
  // A proxy name is taken as the user typed it, and an IPv6 address is usually typed in the
  // brackets a URL puts around it.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inside = host.substr(1, host.size() - 2);
    if (IsIPv6(inside)) return {inside};
  }
  // A literal is returned as typed, so "10.65536" stays in that form rather than being rewritten
  // as dotted text.
  if (IsIP(host)) return {host};
  if (const std::vector<std::string>* table = TIdLookupOverride::Find(host)) return *table;
  return HostAddresses(host, deadline);
}

namespace {
// Innermost override in force; each one keeps the one it hid in previous_, so they must be
// destroyed in reverse order of creation.
TIdLookupOverride* gLookupOverride = nullptr;
}  // namespace

TIdLookupOverride::TIdLookupOverride(Table table)
    : table_(std::move(table)), previous_(gLookupOverride) {
  gLookupOverride = this;
}

TIdLookupOverride::~TIdLookupOverride() {
  gLookupOverride = previous_;
}

const std::vector<std::string>* TIdLookupOverride::Find(const std::string& host) {
  if (gLookupOverride == nullptr) return nullptr;
  for (const auto& [name, addresses] : gLookupOverride->table_) {
    // The first matching name with a non-empty list wins; an entry with an empty list is skipped.
    if (ascii::equalsIgnoringCase(name, host) && !addresses.empty()) return &addresses;
  }
  return nullptr;
}

bool TIdStack::IsIP(std::string_view text) {
  return ParseIP(text).has_value() || IsIPv6(text);
}

bool TIdStack::IsIPv6(std::string_view text) {
  // The longest form, an IPv4 tail included, has 45 characters.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
  in6_addr address{};
  return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

int TIdStack::AddressFamily(std::string_view ip) {
  return IsIPv6(ip) ? AF_INET6 : AF_INET;
}

std::optional<std::uint32_t> TIdStack::ParseIP(std::string_view text) {
  // At most four parts; the fourth takes whatever is left, dots included, so "1.2.3.4.5"
  // fails on "4.5".
  std::int64_t parts[4] = {0, 0, 0, 0};
  int count = 0;
  std::string_view rest = text;
  while (true) {
    // After three dots no more are looked for, so the fourth part takes the rest.
    const std::size_t dot = count < 3 ? rest.find('.') : std::string_view::npos;
    const std::optional<std::int64_t> value = ParseDecimal(rest.substr(0, dot));
    if (!value || *value < 0) return std::nullopt;
    parts[count++] = *value;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  switch (count) {
    case 1:
      if (parts[0] > 0xFFFFFFFFLL) return std::nullopt;
      return static_cast<std::uint32_t>(parts[0]);
    case 2:
      if (parts[0] > 255 || parts[1] > 0xFFFFFF) return std::nullopt;
      // "10.65536": 10 << 24 | 65536 = 167837696, which AddressToText writes as 10.1.0.0.
      return static_cast<std::uint32_t>(parts[0] << 24 | parts[1]);
    case 3:
      if (parts[0] > 255 || parts[1] > 255 || parts[2] > 0xFFFF) return std::nullopt;
      // "192.168.1" puts 1 in the low 16 bits, giving 192.168.0.1.
      return static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2]);
    default:
      // Four parts, each at most 255; the parts are 64-bit, so the shifts cannot overflow before
      // the cast.
      for (const std::int64_t part : parts) {
        if (part > 255) return std::nullopt;
      }
      return static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
  }
}

std::uint32_t TIdStack::TextToAddress(std::string_view text) {
  const std::optional<std::uint32_t> address = ParseIP(text);
  if (!address) throw EIdInvalidIPAddress(std::string(text));
  return *address;
}

std::string TIdStack::AddressToText(std::uint32_t address) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                (address >> 8) & 0xFF, address & 0xFF);
  return buffer;
}

bool TIdStack::CheckForSocketError(std::int64_t result, std::initializer_list<int> ignored) {
  // Only -1 counts as failure; any other result, negative ones included, returns false.
  if (result != -1) return false;
  tLastError = WSGetLastError();
  for (const int code : ignored) {
    // An ignored code returns true with LastError still set, so the caller can tell, say, a
    // would-block from success.
    if (code == tLastError) return true;
  }
  RaiseSocketError(tLastError);
}

void TIdStack::RaiseSocketError(int code) {
  throw EIdSocketError(code, TranslateSocketError(code));
}

// 10061 gives "Socket Error # 10061", a CRLF, then "Connection refused.".
std::string TIdStack::TranslateSocketError(int code) {
  return "Socket Error # " + std::to_string(code) + "\r\n" + socketErrorText(code);
}

int TIdStack::LastError() const {
  // Per thread, not per stack instance.
  return tLastError;
}

}  // namespace td
