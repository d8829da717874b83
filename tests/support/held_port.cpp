/*
 * Holds a TCP port on the IPv4 or IPv6 loopback: the constructor binds a socket to the asked port,
 * listens if asked, and reads back the bound port with getsockname, so a request for port 0
 * reports the port the kernel chose. ipv6LoopbackAvailable tries exactly that on ::1 and lets the
 * probe close again at once. The destructor closes the socket and so frees the port.
 */
#include "support/held_port.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace td::test {

sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool ipv6LoopbackAvailable() {
  try {
    // Port 0 on ::1 without listening; a failed socket or bind surfaces as the runtime_error
    // caught below.
    HeldPort probe(0, false, 0, Loopback::IPv6);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

HeldPort::HeldPort(int port, bool listening, int backlog, Loopback loopback) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (loopback == Loopback::IPv6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    v6.sin6_addr = in6addr_loopback;
    length = sizeof v6;
  } else {
    reinterpret_cast<sockaddr_in&>(address) = loopbackAddress(port);
    length = sizeof(sockaddr_in);
  }
  fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Any failed step closes what was opened before throwing, so no descriptor outlives a failed
  // constructor.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      (listening && ::listen(fd_, backlog) != 0)) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("port " + std::to_string(port) + " is taken");
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size);
  // Read back rather than taken from `port`, since for port 0 only the kernel knows the number,
  // e.g. a request for 0 may end bound to 41234.
  port_ = ntohs(loopback == Loopback::IPv6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

HeldPort::~HeldPort() {
  ::close(fd_);
}

}  // namespace td::test
