// One plain-HTTP POST of 1 KiB per iteration through our HTTP client against libcurl (a new
// easy handle per request, so no reuse), each on a new loopback connection, to the same
// server thread in this program, which reads the request and answers with a body of 1 KiB,
// 1 MiB or 10 MiB from memory and closes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "discard_stream.h"
#include "http/http.h"
#include "platform/stream.h"
#include "support/held_port.h"

namespace {

// Every iteration of both clients posts this same 1 KiB body.
const std::string kRequestBody(1024, 'q');

using td::bench::DiscardStream;

// Serves one connection after another until stopped: reads the request head and the body
// it announces, sends the reply in one go and closes.
class HttpServer {
 public:
  // Members are built in declaration order: reply_, listener_, stopping_, thread_. The thread
  // starts last, in the body, so run() sees a ready reply and listener. The reply announces
  // replySize and Connection: close.
  explicit HttpServer(std::size_t replySize) {
    reply_ = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
             std::to_string(replySize) + "\r\n\r\n" + std::string(replySize, 'r');
    thread_ = std::thread([this] { run(); });
  }
  // Setting stopping_ alone would not wake a blocked accept4. The shutdown on the listening socket
  // makes accept4 fail, so run() returns and join finishes.
  ~HttpServer() {
    stopping_ = true;
    ::shutdown(listener_.descriptor(), SHUT_RDWR);
    thread_.join();
  }
  std::string url() const {
    // Each client builds its requests from this address and path.
    return "http://127.0.0.1:" + std::to_string(listener_.port()) + "/RPC2";
  }

 private:
  void run() {
    while (!stopping_) {
      const int peer = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
      // Any accept failure ends the thread, including the one the destructor causes.
      if (peer < 0) return;
      const int on = 1;
      ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      // Connections are served one at a time on this thread.
      serve(peer);
      ::close(peer);
    }
  }

  void serve(int peer) {
    std::string request;
    char block[16384];
    std::size_t needed = std::string::npos;
    // needed stays npos until both the blank line and the Content-Length field have arrived. With
    // the head ending at 150 and a length of 1024, needed is 150 + 4 + 1024 = 1178. The field
    // search is case-sensitive and wants exactly one space. A request without it reads until the
    // client closes, then returns without a reply.
    while (needed == std::string::npos || request.size() < needed) {
      const ssize_t got = ::recv(peer, block, sizeof block, 0);
      if (got <= 0) return;
      request.append(block, static_cast<std::size_t>(got));
      const std::size_t head = request.find("\r\n\r\n");
      const std::size_t field = request.find("Content-Length: ");
      if (head != std::string::npos && field != std::string::npos) {
        // 16 is the length of "Content-Length: ".
        needed = head + 4 + std::strtoul(request.c_str() + field + 16, nullptr, 10);
      }
    }
    std::size_t sent = 0;
    while (sent < reply_.size()) {
      // MSG_NOSIGNAL makes a client that has gone away produce an error, not a SIGPIPE that would
      // end the program.
      const ssize_t n = ::send(peer, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  std::string reply_;
  td::test::HeldPort listener_{0, true, 64};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The server is built outside the timed loop. Each iteration builds a fresh client, so every post
// opens a new connection.
void PostOurs(benchmark::State& state) {
  const auto size = static_cast<std::int64_t>(state.range(0));
  HttpServer server(static_cast<std::size_t>(size));
  const std::string url = server.url();
  for (auto _ : state) {
    td::TIdHTTP http;
    http.SetReadTimeout(10000);
    http.Request().ContentType = "text/xml";
    td::StringStream source(kRequestBody);
    DiscardStream response;
    http.Post(url, source, response);
    // The discard stream's count must equal the announced body size, or the run is marked failed.
    if (response.size() != size) state.SkipWithError("short reply");
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// libcurl write callback: it adds size*count to the counter and returns that same count. Any other
// return value makes libcurl abort the transfer.
std::size_t discard(char*, std::size_t size, std::size_t count, void* target) {
  *static_cast<std::int64_t*>(target) += static_cast<std::int64_t>(size * count);
  return size * count;
}

// A new easy handle for each iteration, so libcurl reuses no connection either.
void PostLibcurl(benchmark::State& state) {
  const auto size = static_cast<std::int64_t>(state.range(0));
  HttpServer server(static_cast<std::size_t>(size));
  const std::string url = server.url();
  for (auto _ : state) {
    CURL* curl = curl_easy_init();
    std::int64_t received = 0;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kRequestBody.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(kRequestBody.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // The run fails on a transfer error or when the byte count differs from the reply size.
    if (result != CURLE_OK || received != size) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * size);
}

}  // namespace

// Real time is used because the work spans the server thread and the kernel, which the main
// thread's CPU time would miss.
BENCHMARK(PostOurs)
    ->Name("Post/ours")
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(PostLibcurl)
    ->Name("Post/libcurl")
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// curl_global_init must come before any easy handle and curl_global_cleanup after the last one, so
// both wrap the whole benchmark run.
int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
