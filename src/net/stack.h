#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/deadline.h"

namespace td {

using TIdStackSocketHandle = int;
constexpr TIdStackSocketHandle kInvalidSocket = -1;

// The transport numbers socket failures its own way, whatever the platform's errno values.
constexpr int kSocketErrorInterrupted = 10004;
constexpr int kSocketErrorBadFile = 10009;
constexpr int kSocketErrorInvalidArgument = 10022;
constexpr int kSocketErrorWouldBlock = 10035;
constexpr int kSocketErrorInProgress = 10036;
constexpr int kSocketErrorAlreadyInProgress = 10037;
constexpr int kSocketErrorNotSocket = 10038;
constexpr int kSocketErrorAddressFamilyNotSupported = 10047;
constexpr int kSocketErrorAddressInUse = 10048;
constexpr int kSocketErrorAddressNotAvailable = 10049;
constexpr int kSocketErrorNetworkUnreachable = 10051;
constexpr int kSocketErrorConnectionAborted = 10053;
constexpr int kSocketErrorConnectionReset = 10054;
constexpr int kSocketErrorShutdown = 10058;
constexpr int kSocketErrorTimedOut = 10060;
constexpr int kSocketErrorConnectionRefused = 10061;
constexpr int kSocketErrorHostUnreachable = 10065;
constexpr int kSocketErrorHostNotFound = 11001;
constexpr int kSocketErrorTryAgain = 11002;

// A wait set never holds more sockets than this.
constexpr std::size_t kMaxWaitSetSize = 64;

// Timeout that waits without limit.
constexpr int kWaitForever = -2;

// The process-wide socket layer (IPv4 and IPv6). One instance exists while any transport
// component does; GStack() reaches it. Addresses travel as text: IPv4 dotted, IPv6 in its
// usual colon form without brackets. The platform calls return -1 on failure and remember the
// failure's code for the calling thread (WSGetLastError), so a later call cannot overwrite
// it before CheckForSocketError reads it.
class TIdStack {
 public:
  TIdStack();
  virtual ~TIdStack();
  TIdStack(const TIdStack&) = delete;
  TIdStack& operator=(const TIdStack&) = delete;

  // A socket of the address family (AF_INET or AF_INET6). Raises EIdInvalidSocket.
  virtual TIdStackSocketHandle NewSocket(int family, int type, int protocol) = 0;
  // An empty ip is the any-address of the socket's family. Raises EIdInvalidIPAddress for an
  // ip that is no address.
  virtual int Bind(TIdStackSocketHandle socket, const std::string& ip, int port) = 0;
  virtual int Connect(TIdStackSocketHandle socket, const std::string& ip, int port) = 0;
  // Never raises SIGPIPE: a closed peer is a failed call.
  virtual std::int64_t Send(TIdStackSocketHandle socket, const void* buffer, std::size_t length,
                            int flags) = 0;
  virtual std::int64_t Receive(TIdStackSocketHandle socket, void* buffer, std::size_t length,
                               int flags) = 0;
  virtual int Shutdown(TIdStackSocketHandle socket, int how) = 0;
  virtual int Close(TIdStackSocketHandle socket) = 0;
  virtual int SetSocketOption(TIdStackSocketHandle socket, int level, int name, const void* value,
                              int length) = 0;
  virtual int GetSocketOption(TIdStackSocketHandle socket, int level, int name, void* value,
                              int& length) = 0;
  virtual int LocalAddress(TIdStackSocketHandle socket, std::string& ip, int& port) = 0;
  virtual int PeerAddress(TIdStackSocketHandle socket, std::string& ip, int& port) = 0;
  virtual int SetBlocking(TIdStackSocketHandle socket, bool blocking) = 0;
  // The outcome of a connect that was in progress: 0, or -1 with its code remembered.
  virtual int PendingError(TIdStackSocketHandle socket) = 0;
  // Waits until the socket is readable (or writable); 1 ready, 0 timed out, -1 failed. An
  // interrupted wait resumes with the time that is left. A negative timeout waits forever.
  virtual int WaitForSocket(TIdStackSocketHandle socket, bool forWrite, int timeout) = 0;
  // Each list (absent: empty) keeps the sockets that became ready; returns their count, 0 on
  // timeout, -1 on failure. Raises EIdStackSetSizeExceeded for a list of more than 64.
  virtual int Select(std::vector<TIdStackSocketHandle>* readList,
                     std::vector<TIdStackSocketHandle>* writeList,
                     std::vector<TIdStackSocketHandle>* errorList, int timeout) = 0;
  // The first address the system's lookup gives for a host name (in the order of its address
  // preferences, IPv4 or IPv6), as text. Raises EIdSocketError (11001 when the name is
  // unknown), and EIdCallTimeout when the lookup is still going at the deadline.
  virtual std::string HostByName(const std::string& host, const TIdDeadline& deadline) = 0;
  // The code of the calling thread's last failed platform call.
  virtual int WSGetLastError() = 0;
  // Records a code as the calling thread's last failure, for layers above the socket calls
  // (TLS) that learn of a failure through another library.
  virtual void WSSetLastError(int code) = 0;

  // Every address the system's lookup gives for a host name, in the order of its address
  // preferences (at least one). Raises as HostByName.
  virtual std::vector<std::string> HostAddresses(const std::string& host,
                                                 const TIdDeadline& deadline) = 0;

  // "127.0.0.1" for "localhost" in any case, an address unchanged (an IPv6 one also in
  // brackets, which are taken off), else a name lookup that ends by the deadline.
  std::string ResolveHost(const std::string& host, const TIdDeadline& deadline = {});
  // As ResolveHost, but every address of a name, so that a connect can try the next when
  // one is refused or unreachable (a name with an IPv6 and an IPv4 address whose server
  // listens on one family only).
  std::vector<std::string> ResolveHostAddresses(const std::string& host,
                                                const TIdDeadline& deadline = {});
  // An IPv4 text ParseIP accepts, or an IPv6 address.
  static bool IsIP(std::string_view text);
  // An IPv6 address in its colon form, without brackets and without a zone.
  static bool IsIPv6(std::string_view text);
  // AF_INET6 for an IPv6 address, AF_INET for anything else.
  static int AddressFamily(std::string_view ip);
  // Dotted, partly dotted (10.65536) or numeric (3232235777) IPv4 text; the address in host
  // byte order.
  static std::optional<std::uint32_t> ParseIP(std::string_view text);
  // Raises EIdInvalidIPAddress.
  static std::uint32_t TextToAddress(std::string_view text);
  static std::string AddressToText(std::uint32_t address);

  // False for a result other than -1. Otherwise fetches the code into LastError(): true when
  // it is one of the ignored ones, else raises EIdSocketError.
  bool CheckForSocketError(std::int64_t result, std::initializer_list<int> ignored = {});
  [[noreturn]] void RaiseSocketError(int code);
  static std::string TranslateSocketError(int code);
  // The last code CheckForSocketError fetched on the calling thread.
  int LastError() const;
};

// The stack of the process, or null while no transport component exists.
TIdStack* GStack();

// For tests: while one exists, names found in its table resolve to the addresses given there,
// in that order, without asking the system (any other name still does). Not for use while
// another thread resolves names.
class TIdLookupOverride {
 public:
  using Table = std::vector<std::pair<std::string, std::vector<std::string>>>;
  explicit TIdLookupOverride(Table table);
  ~TIdLookupOverride();
  TIdLookupOverride(const TIdLookupOverride&) = delete;
  TIdLookupOverride& operator=(const TIdLookupOverride&) = delete;

  // The addresses of the host in the table in force, or none.
  static const std::vector<std::string>* Find(const std::string& host);

 private:
  Table table_;
  TIdLookupOverride* previous_;
};

}  // namespace td
