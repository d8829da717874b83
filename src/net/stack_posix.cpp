/*
 * Implements the stack's socket calls on POSIX sockets. Each failing call stores its errno, mapped
 * to the transport's code, in a per-thread slot that WSGetLastError reads, then returns -1; socket
 * creation and name lookups raise instead. Text addresses become sockaddr structures through
 * makeAddress and turn back into text and port through readAddress; IPv4 or IPv6 is chosen by the
 * address text or by the socket's own family. Waits go through poll(), resumed after signals with
 * the time still left. Select turns three handle lists into one poll set and rewrites them with
 * the ready handles. Name lookups run getaddrinfo, on a separate thread when the call can be
 * aborted or has a deadline.
 */
#include "net/stack_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "net/call_abort.h"
#include "net/net_exception.h"
#include "platform/process_info.h"

namespace td {
namespace {

// Last error per thread: written by failed(), PendingError, WaitForSocket and WSSetLastError, and
// read by WSGetLastError. Being thread_local, concurrent callers never see each other's codes.
thread_local int tPlatformError = 0;

// Remembers errno (read right after the failing call) and passes the result on.
template <typename Result>
Result failed(Result result) {
  // errno is read before anything else can overwrite it, which is why callers invoke this directly
  // after the failing call. MapErrno is a plain switch and does not touch errno.
  tPlatformError = TIdStackPosix::MapErrno(errno);
  return result;
}

// A socket address of either family, with the length the platform calls want.
struct SocketAddress {
  // Zero-initialised, so fields that are never set, such as the IPv6 flow info and scope id, are
  // zero.
  sockaddr_storage storage{};
  // Bytes of storage in use: the size of sockaddr_in or sockaddr_in6 from makeAddress, or the
  // in/out length for getsockname and getpeername.
  socklen_t length = 0;

  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
};

// An empty ip is the any-address of the family. Raises EIdInvalidIPAddress.
SocketAddress makeAddress(const std::string& ip, int port, int family) {
  SocketAddress address;
  // The port is cut to 16 bits before the byte swap; for example, 70000 becomes 4464.
  const auto networkPort = htons(static_cast<std::uint16_t>(port));
  // A non-empty ip decides the family from its own text; the family argument applies only to the
  // empty ip.
  if (!ip.empty()) family = TIdStack::AddressFamily(ip);
  if (family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address.storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = networkPort;
    // Starts as the any-address, so the empty ip keeps it; otherwise inet_pton overwrites it.
    v6.sin6_addr = in6addr_any;
    if (!ip.empty() && ::inet_pton(AF_INET6, ip.c_str(), &v6.sin6_addr) != 1) {
      throw EIdInvalidIPAddress(ip);
    }
    address.length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address.storage);
    v4.sin_family = AF_INET;
    v4.sin_port = networkPort;
    // TextToAddress yields host byte order, hence htonl. Every family other than AF_INET6 is built
    // as IPv4.
    v4.sin_addr.s_addr = ip.empty() ? htonl(INADDR_ANY) : htonl(TIdStack::TextToAddress(ip));
    address.length = sizeof v4;
  }
  return address;
}

// Fills ip and port from an IPv6 or IPv4 sockaddr, converting the port back to host order. Any
// family other than AF_INET6 is read as IPv4.
void readAddress(const sockaddr* address, std::string& ip, int& port) {
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    ip = text;
    port = ntohs(v6->sin6_port);
    return;
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
  ip = TIdStack::AddressToText(ntohl(v4->sin_addr.s_addr));
  port = ntohs(v4->sin_port);
}

// The family the socket was made with; AF_INET when it cannot be read.
int socketFamily(TIdStackSocketHandle socket) {
  int family = AF_INET;
  socklen_t size = sizeof family;
  // A failed query falls back to IPv4 rather than reporting an error.
  if (::getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &family, &size) != 0) return AF_INET;
  return family;
}

// poll() that resumes after a signal with the time that is left; a negative timeout waits
// forever.
int pollRetrying(pollfd* descriptors, nfds_t count, int timeout) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so repeated interruptions share one total budget. With a negative
  // timeout it is never consulted.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
  int remaining = timeout < 0 ? -1 : timeout;
  while (true) {
    const int result = ::poll(descriptors, count, remaining);
    // 0 means the wait timed out; a positive value counts the descriptors that have events.
    if (result >= 0) return result;
    // Any error other than a signal interruption is recorded and returned as -1.
    if (errno != EINTR) return failed(-1);
    if (timeout >= 0) {
      // Rounded up: a wait resumed for less than the rest would end before its timeout.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Clamped at 0, so past the deadline poll runs once more without waiting. For example, a 500
      // ms wait interrupted at 499.6 ms has 0.4 ms left, which rounds up to 1.
      remaining = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

}  // namespace

// Send also passes MSG_NOSIGNAL, so a send to a closed peer fails with an error code on that path.
TIdStackPosix::TIdStackPosix() {
  IgnoreBrokenPipeSignal();
}

// Several errno values share one code: EACCES and EPERM, EMFILE and ENFILE, ECONNRESET and EPIPE,
// ENOBUFS and ENOMEM. Unlisted values pass through unchanged, so callers can also see raw errno
// numbers.
int TIdStackPosix::MapErrno(int error) {
  switch (error) {
    case EINTR:
      return 10004;
    case EBADF:
      return 10009;
    case EACCES:
    case EPERM:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    case EAGAIN:
      return 10035;
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
    case EPIPE:
      return 10054;
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETOOMANYREFS:
      return 10059;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case ELOOP:
      return 10062;
    case ENAMETOOLONG:
      return 10063;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    case ENOTEMPTY:
      return 10066;
    default:
      return error;
  }
}

// Lookup failures without a system cause, unknown results included, become host-not-found. Only
// EAI_SYSTEM consults errno, and EAI_MEMORY shares the code of ENOBUFS and ENOMEM.
int TIdStackPosix::MapLookupError(int result, int systemErrno) {
  switch (result) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_FAIL:
      return kSocketErrorHostNotFound;
    case EAI_AGAIN:
      return kSocketErrorTryAgain;
    case EAI_SYSTEM:
      return MapErrno(systemErrno);
    case EAI_MEMORY:
      return 10055;
    default:
      return kSocketErrorHostNotFound;
  }
}

TIdStackSocketHandle TIdStackPosix::NewSocket(int family, int type, int protocol) {
  // SOCK_CLOEXEC keeps the socket from being inherited across exec.
  const int socket = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (socket < 0) {
    // Records the errno before throwing, so WSGetLastError tells why creation failed.
    failed(-1);
    throw EIdInvalidSocket();
  }
  return socket;
}

int TIdStackPosix::Bind(TIdStackSocketHandle socket, const std::string& ip, int port) {
  // With an empty ip, the socket's own family picks the any-address, so an IPv6 socket binds to
  // the IPv6 one.
  SocketAddress address = makeAddress(ip, port, socketFamily(socket));
  if (::bind(socket, address.get(), address.length) != 0) {
    return failed(-1);
  }
  return 0;
}

int TIdStackPosix::Connect(TIdStackSocketHandle socket, const std::string& ip, int port) {
  // AF_INET applies only to an empty ip; a non-empty ip picks its family from its own text.
  SocketAddress address = makeAddress(ip, port, AF_INET);
  if (::connect(socket, address.get(), address.length) == 0) {
    return 0;
  }
  // A connect interrupted by a signal goes on in the background; the caller waits for it
  // as for a non-blocking one.
  if (errno == EINTR) errno = EINPROGRESS;
  return failed(-1);
}

std::int64_t TIdStackPosix::Send(TIdStackSocketHandle socket, const void* buffer,
                                 std::size_t length, int flags) {
  while (true) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE. An
    // interruption before any byte is sent is retried.
    const ssize_t sent = ::send(socket, buffer, length, flags | MSG_NOSIGNAL);
    // A partial send returns the count that was sent; callers loop for the rest.
    if (sent >= 0) return sent;
    if (errno != EINTR) return failed<std::int64_t>(-1);
  }
}

std::int64_t TIdStackPosix::Receive(TIdStackSocketHandle socket, void* buffer, std::size_t length,
                                    int flags) {
  while (true) {
    const ssize_t received = ::recv(socket, buffer, length, flags);
    // 0 is the peer's orderly close, which callers test for.
    if (received >= 0) return received;
    if (errno != EINTR) return failed<std::int64_t>(-1);
  }
}

int TIdStackPosix::Shutdown(TIdStackSocketHandle socket, int how) {
  return ::shutdown(socket, how) == 0 ? 0 : failed(-1);
}

int TIdStackPosix::Close(TIdStackSocketHandle socket) {
  // Linux releases the descriptor even when close() reports EINTR; never retry.
  return ::close(socket) == 0 ? 0 : failed(-1);
}

int TIdStackPosix::SetSocketOption(TIdStackSocketHandle socket, int level, int name,
                                   const void* value, int length) {
  return ::setsockopt(socket, level, name, value, static_cast<socklen_t>(length)) == 0 ? 0
                                                                                       : failed(-1);
}

int TIdStackPosix::GetSocketOption(TIdStackSocketHandle socket, int level, int name, void* value,
                                   int& length) {
  // length is in and out: on success it holds the size getsockopt actually wrote.
  auto size = static_cast<socklen_t>(length);
  if (::getsockopt(socket, level, name, value, &size) != 0) return failed(-1);
  length = static_cast<int>(size);
  return 0;
}

int TIdStackPosix::LocalAddress(TIdStackSocketHandle socket, std::string& ip, int& port) {
  SocketAddress address;
  // The length must start as the buffer size; the kernel replaces it with the size of the address.
  address.length = sizeof address.storage;
  if (::getsockname(socket, address.get(), &address.length) != 0) return failed(-1);
  readAddress(address.get(), ip, port);
  return 0;
}

int TIdStackPosix::PeerAddress(TIdStackSocketHandle socket, std::string& ip, int& port) {
  SocketAddress address;
  address.length = sizeof address.storage;
  if (::getpeername(socket, address.get(), &address.length) != 0) return failed(-1);
  readAddress(address.get(), ip, port);
  return 0;
}

int TIdStackPosix::SetBlocking(TIdStackSocketHandle socket, bool blocking) {
  // One call, where reading the flags and writing them back takes two.
  int nonBlocking = blocking ? 0 : 1;
  // FIONBIO takes a nonzero int for non-blocking and 0 for blocking.
  return ::ioctl(socket, FIONBIO, &nonBlocking) == 0 ? 0 : failed(-1);
}

int TIdStackPosix::PendingError(TIdStackSocketHandle socket) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return failed(-1);
  // 0 means nothing is pending, for example a non-blocking connect that completed. Reading
  // SO_ERROR also clears it.
  if (error == 0) return 0;
  // The socket's own error travels through the last-error slot like any failed call, and -1 is
  // returned.
  tPlatformError = MapErrno(error);
  return -1;
}

int TIdStackPosix::WaitForSocket(TIdStackSocketHandle socket, bool forWrite, int timeout) {
  pollfd descriptor{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  const int result = pollRetrying(&descriptor, 1, timeout);
  // 0 is a timeout; -1 is a poll failure that has already been recorded.
  if (result <= 0) return result;
  // POLLNVAL means the handle is not an open descriptor; it is reported as a bad-file error.
  if ((descriptor.revents & POLLNVAL) != 0) {
    tPlatformError = kSocketErrorBadFile;
    return -1;
  }
  // An error or hang-up counts as ready: the next receive or send reports it.
  return 1;
}

int TIdStackPosix::Select(std::vector<TIdStackSocketHandle>* readList,
                          std::vector<TIdStackSocketHandle>* writeList,
                          std::vector<TIdStackSocketHandle>* errorList, int timeout) {
  // Positions 0, 1 and 2 of lists, events and ready line up as read, write and error.
  std::vector<TIdStackSocketHandle>* lists[] = {readList, writeList, errorList};
  const short events[] = {POLLIN, POLLOUT, POLLPRI};
  // Hang-up and error count as readable and writable, so waiters wake up to see the failure. The
  // error list reacts only to urgent data.
  const short ready[] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLHUP | POLLERR, POLLPRI};
  std::vector<pollfd> descriptors;
  // listOf[i] names the list that descriptors[i] came from, so results go back to it. A socket in
  // two lists gets two poll entries.
  std::vector<int> listOf;
  for (int list = 0; list < 3; ++list) {
    if (lists[list] == nullptr) continue;
    // Each list is checked against the limit on its own; the total across the lists can exceed it.
    if (lists[list]->size() > kMaxWaitSetSize) throw EIdStackSetSizeExceeded();
    for (const TIdStackSocketHandle socket : *lists[list]) {
      descriptors.push_back(pollfd{socket, events[list], 0});
      listOf.push_back(list);
    }
  }
  const int result =
      pollRetrying(descriptors.data(), descriptors.size(), timeout == kWaitForever ? -1 : timeout);
  // On failure the lists keep their contents.
  if (result < 0) return result;
  int count = 0;
  for (auto* list : lists) {
    // Lists are emptied only after a successful poll, then refilled with the ready handles in
    // their original order. On a timeout they all come back empty with a count of 0.
    if (list != nullptr) list->clear();
  }
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    if ((descriptors[i].revents & ready[listOf[i]]) == 0) continue;
    lists[listOf[i]]->push_back(descriptors[i].fd);
    ++count;
  }
  return count;
}

namespace {

// Needs nothing of a stack object, so that it can run on a thread the stack does not wait for.
// The addresses in the lookup's order, one per line, each once.
std::string lookUpAddresses(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // With one socket type, each address is not returned once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // errno is captured at once, before the deleter or string work can change it; only EAI_SYSTEM
  // uses it.
  const int systemErrno = errno;
  // Frees the result list on every exit, the throw below included.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  // Remains host-not-found when the lookup succeeds but yields no IPv4 or IPv6 address.
  int code = kSocketErrorHostNotFound;
  std::string addresses;
  if (result != 0) {
    code = TIdStackPosix::MapLookupError(result, systemErrno);
  } else {
    std::vector<std::string> seen;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
          entry->ai_addr == nullptr) {
        continue;
      }
      std::string ip;
      int port = 0;
      readAddress(entry->ai_addr, ip, port);
      // Linear search keeps first-seen order; entries A, B, A give the lines A then B.
      if (std::find(seen.begin(), seen.end(), ip) != seen.end()) continue;
      seen.push_back(ip);
      addresses += ip;
      addresses += '\n';
    }
  }
  // A lookup with no usable address always raises, so the returned text is never empty.
  if (addresses.empty()) throw EIdSocketError(code, TIdStack::TranslateSocketError(code));
  return addresses;
}

}  // namespace

std::string TIdStackPosix::HostByName(const std::string& host, const TIdDeadline& deadline) {
  // front() has an element because lookUpAddresses raises rather than returning nothing.
  return HostAddresses(host, deadline).front();
}

std::vector<std::string> TIdStackPosix::HostAddresses(const std::string& host,
                                                      const TIdDeadline& deadline) {
  // No socket wakes a lookup that waits for a silent name server; a call that can be aborted
  // or has a deadline runs it on a thread of its own and stops waiting for it.
  std::string lines;
  if (TIdCallAbort* abort = TIdCallAbort::Current()) {
    // host is captured by value, because the lookup can outlive this call once the wait stops.
    lines = abort->RunUnblockable([host] { return lookUpAddresses(host); }, deadline);
  } else if (deadline.IsSet()) {
    // With only a deadline, a local abort object provides the same threaded wait.
    TIdCallAbort unaborted;
    lines = unaborted.RunUnblockable([host] { return lookUpAddresses(host); }, deadline);
  } else {
    // With neither, this thread blocks for as long as getaddrinfo takes.
    lines = lookUpAddresses(host);
  }
  std::vector<std::string> addresses;
  // Each line built by lookUpAddresses ends in a newline, so the split yields one entry per
  // address; for example, "a", newline, "b", newline gives a and b.
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    addresses.push_back(lines.substr(start, end - start));
    start = end + 1;
  }
  return addresses;
}

int TIdStackPosix::WSGetLastError() {
  return tPlatformError;
}

void TIdStackPosix::WSSetLastError(int code) {
  tPlatformError = code;
}

}  // namespace td
