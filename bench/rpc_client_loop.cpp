// The native side of the round-trip benchmark: one implementation makes the same record call
// again and again for a fixed time against a server on 127.0.0.1, then prints the calls per
// second and the number of calls.
//   ours      TRPCClient, a new connection per call (the canned server closes after each
//             reply)
//   keep      TRPCClient keeping its connection between calls (needs a server that keeps it)
//   xmlrpc-c  the C++ client of the xmlrpc-c library over its curl transport, a new
//             connection per call
//   curl-keep libcurl posting our exact request bytes, its easy handle (and connection) kept
//   raw       the limit: our exact request bytes written on a new connection, the reply read
//             until the server closes, no HTTP or XML work
//   raw-keep  the kept-connection limit: our exact request bytes written again and again on
//             one connection, each reply read by its Content-Length, no other HTTP or XML work
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xmlrpc-c/base.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <xmlrpc-c/client.hpp>
#include <xmlrpc-c/client_transport.hpp>

#include "net/connection_intercept.h"
#include "xmlrpc/rpc_client.h"

namespace {

const char* const kEndPoint = "/tdkeys/xmlserver.php";
const char* const kUser = "T4k8Pwmre27gNbz6";
const char* const kPassword = "mxQ48K-7+2h$p91C3&";
const char* const kAccessCode = "m37kd&8q2wz-4<t9bx";

void configure(td::TRPCClient& client, int port) {
  client.setHostName("127.0.0.1");
  client.setHostPort(port);
  client.setEndPoint(kEndPoint);
  client.setBasicAuthEnabled(true);
  client.setBasicAuthUserName(kUser);
  client.setBasicAuthPassword(kPassword);
}

void callOurs(td::TRPCClient& client) {
  client.addParam(kAccessCode);
  client.addParam(1);
  client.setMethodName("td.getDongleRecord");
  if (client.Execute()) {
    std::fprintf(stderr, "fault: %s\n", client.getErrorMessage().c_str());
    std::exit(1);
  }
}

// The bytes one of our calls sends, head and body, taken from a real call.
std::string ourRequestBytes(int port) {
  td::TIdConnectionIntercept intercept;
  std::string sent;
  intercept.OnSend = [&sent](td::TIdConnectionIntercept&, td::Stream& stream) {
    const std::int64_t size = stream.size();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    stream.setPosition(0);
    stream.read(bytes.data(), bytes.size());
    stream.setPosition(0);
    sent += bytes;
  };
  td::TRPCClient client;
  configure(client, port);
  client.setKeepConnection(false);
  client.setIntercept(&intercept);
  callOurs(client);
  return sent;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void rawCall(const sockaddr_in& address, const std::string& request, std::string& buffer) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0 ||
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    std::perror("raw call");
    std::exit(1);
  }
  while (::recv(socket, buffer.data(), buffer.size(), 0) > 0) {
  }
  ::close(socket);
}

// One call on a kept connection: the request written, then the reply's head received until its
// blank line and the body until its Content-Length is in. `buffer` is the receive area.
void rawKeptCall(int socket, const std::string& request, std::string& buffer) {
  if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    std::perror("raw kept call");
    std::exit(1);
  }
  std::size_t received = 0;
  std::size_t wanted = std::string::npos;
  while (received < wanted) {
    const ssize_t n = ::recv(socket, buffer.data() + received, buffer.size() - received, 0);
    if (n <= 0) {
      std::fprintf(stderr, "raw kept call: connection closed\n");
      std::exit(1);
    }
    received += static_cast<std::size_t>(n);
    if (wanted == std::string::npos) {
      const std::string_view head(buffer.data(), received);
      const std::size_t end = head.find("\r\n\r\n");
      const std::size_t length = head.find("Content-Length:");
      if (end == std::string_view::npos) continue;
      if (length == std::string_view::npos || length > end) {
        std::fprintf(stderr, "raw kept call: no Content-Length\n");
        std::exit(1);
      }
      wanted = end + 4 + std::strtoul(buffer.data() + length + 15, nullptr, 10);
      if (wanted > buffer.size()) buffer.resize(wanted);
    }
  }
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct Loop {
  double rate = 0;  // calls per second
  long calls = 0;
};

// Calls for `seconds`; a negative `seconds` makes exactly -seconds calls instead, so that a
// profiler's count over two such runs gives the cost of one call.
Loop callsPerSecond(double seconds, const std::function<void()>& call) {
  const auto start = std::chrono::steady_clock::now();
  long calls = 0;
  std::chrono::duration<double> elapsed{};
  if (seconds < 0) {
    for (; calls < static_cast<long>(-seconds); ++calls) call();
    elapsed = std::chrono::steady_clock::now() - start;
  } else {
    const auto limit = std::chrono::duration<double>(seconds);
    do {
      call();
      ++calls;
      elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed < limit);
  }
  return {static_cast<double>(calls) / elapsed.count(), calls};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: rpc_client_loop ours|keep|xmlrpc-c|curl-keep|raw|raw-keep PORT SECONDS\n"
                 "       (SECONDS below 0: exactly -SECONDS calls)\n");
    return 2;
  }
  const std::string impl = argv[1];
  const int port = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + kEndPoint;
  Loop rate;
  if (impl == "ours" || impl == "keep") {
    td::TRPCClient client;
    configure(client, port);
    client.setKeepConnection(impl == "keep");
    rate = callsPerSecond(seconds, [&] { callOurs(client); });
  } else if (impl == "raw") {
    const std::string request = ourRequestBytes(port);
    const sockaddr_in address = loopback(port);
    std::string buffer(32768, '\0');
    rate = callsPerSecond(seconds, [&] { rawCall(address, request, buffer); });
  } else if (impl == "raw-keep") {
    const std::string request = ourRequestBytes(port);
    const sockaddr_in address = loopback(port);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (socket < 0 ||
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
      std::perror("raw kept call");
      return 1;
    }
    std::string buffer(32768, '\0');
    rate = callsPerSecond(seconds, [&] { rawKeptCall(socket, request, buffer); });
    ::close(socket);
  } else if (impl == "curl-keep") {
    const std::string request = ourRequestBytes(port);
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERNAME, kUser);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, kPassword);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    rate = callsPerSecond(seconds, [&] {
      reply.clear();
      if (curl_easy_perform(curl) != CURLE_OK || reply.empty()) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
      }
    });
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  } else if (impl == "xmlrpc-c") {
    // The 5 MB reply is ten times the library's default limit on a response's size.
    xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, std::size_t{64} << 20);
    xmlrpc_c::clientXmlTransport_curl transport;
    xmlrpc_c::client_xml client(&transport);
    xmlrpc_c::carriageParm_curl0 carriage(url);
    carriage.setBasicAuth(kUser, kPassword);
    rate = callsPerSecond(seconds, [&] {
      xmlrpc_c::paramList params;
      params.add(xmlrpc_c::value_string(kAccessCode));
      params.add(xmlrpc_c::value_int(1));
      xmlrpc_c::rpc call("td.getDongleRecord", params);
      call.call(&client, &carriage);
      if (!call.isSuccessful()) {
        std::fprintf(stderr, "xmlrpc-c: fault\n");
        std::exit(1);
      }
    });
  } else {
    std::fprintf(stderr, "unknown implementation %s\n", impl.c_str());
    return 2;
  }
  // The calls let the caller divide the process's CPU time by them.
  std::printf("%.1f %ld\n", rate.rate, rate.calls);
  return 0;
}
