#pragma once

#include <netinet/in.h>

namespace td::test {

// Which loopback address a port is held on: 127.0.0.1 or ::1.
enum class Loopback { IPv4, IPv6 };

// Whether this machine has an IPv6 loopback (::1) to listen on.
bool ipv6LoopbackAvailable();

// A socket on 127.0.0.1 (or ::1) that keeps a port taken: listening (connects succeed and
// wait in the backlog) or only bound (connects are refused). The tests' peers and the
// benchmarks' servers listen through it.
class HeldPort {
 public:
  // port 0 takes an ephemeral one. Throws std::runtime_error when the port is taken.
  HeldPort(int port, bool listening, int backlog = 16, Loopback loopback = Loopback::IPv4);
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  int port() const { return port_; }
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The address of a port on 127.0.0.1.
sockaddr_in loopbackAddress(int port);

}  // namespace td::test
