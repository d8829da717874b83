// A fast loopback peer for the round-trip benchmark: answers every POST with the same canned
// XML-RPC reply and closes (or, with --keep, keeps the connection for the next request). One
// thread, blocking sockets, the reply sent from memory.
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/held_port.h"

namespace {

volatile sig_atomic_t gStop = 0;

bool sendAll(int socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one request, head and as much body as it announces (bounded), from the connection;
// bytes past it stay in `pending` for the next. False when the client closed first.
bool readRequest(int socket, std::string& pending) {
  char block[65536];
  std::size_t headEnd = std::string::npos;
  std::size_t wanted = 0;
  while (pending.size() < (std::size_t{16} << 20)) {
    if (headEnd == std::string::npos) {
      headEnd = pending.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const std::size_t length = pending.find("Content-Length:");
        wanted = headEnd + 4;
        if (length != std::string::npos && length < headEnd) {
          wanted += std::strtoul(pending.c_str() + length + 15, nullptr, 10);
        }
      }
    }
    if (headEnd != std::string::npos && pending.size() >= wanted) {
      pending.erase(0, wanted);
      return true;
    }
    const ssize_t n = ::recv(socket, block, sizeof block, 0);
    if (n <= 0) return false;
    pending.append(block, static_cast<std::size_t>(n));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool keep = argc == 3 && std::strcmp(argv[2], "--keep") == 0;
  if (argc != 2 && !keep) {
    std::fprintf(stderr, "usage: canned_server REPLY_FILE [--keep]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream body;
  body << file.rdbuf();
  // Without --keep an HTTP/1.0 reply and the close after it; with it, an HTTP/1.1 reply on a
  // connection that serves request after request until the client closes it.
  const std::string reply =
      std::string(keep ? "HTTP/1.1" : "HTTP/1.0") +
      " 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.str().size()) +
      "\r\n\r\n" + body.str();

  // No SA_RESTART: the signal has to break the blocking accept.
  struct sigaction stop {};
  stop.sa_handler = [](int) { gStop = 1; };
  ::sigaction(SIGTERM, &stop, nullptr);
  std::unique_ptr<td::test::HeldPort> listener;
  try {
    listener = std::make_unique<td::test::HeldPort>(0, true, 128);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "canned_server: %s\n", error.what());
    return 1;
  }
  std::printf("READY %d\n", listener->port());
  std::fflush(stdout);

  while (gStop == 0) {
    const int client = ::accept4(listener->descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The whole request has been read, so closing right after the reply sends a FIN, not a
    // reset, and the next connection is taken at once.
    std::string pending;
    while (readRequest(client, pending) && sendAll(client, reply) && keep) {
    }
    ::close(client);
  }
  return 0;
}
