// One HTTPS POST per iteration through our HTTP client and TLS handler against libcurl with
// OpenSSL, both on a new connection with a full handshake and certificate verification, to
// the same TLS server thread on 127.0.0.1. The server (built on OpenSSL directly) answers a
// small reply or a 5 MB one.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "http/http.h"
#include "platform/stream.h"
#include "support/held_port.h"
#include "tls/ssl_io_handler.h"

namespace {

// The same XML-RPC call body is posted by both clients.
const std::string kRequestBody =
    "<?xml version=\"1.0\"?><methodCall><methodName>td.getDongleRecord</methodName>"
    "<params><param><value><i4>1</i4></value></param></params></methodCall>";

// A CA and a server certificate for 127.0.0.1, made once with the openssl command.
struct Certificates {
  Certificates() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is passed as a writable
    // buffer, then kept as the directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "td-https-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    const std::string script =
        "cd '" + dir +
        "' && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
        " && timeout 30 openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
        " -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=Bench-Root"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign"
        " && timeout 30 openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -keyout server.key -out server.csr -subj /CN=127.0.0.1"
        " && timeout 30 openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key"
        " -CAcreateserial -days 2 -extfile ext.cnf -out server.pem) >/dev/null 2>&1";
    // The "(" prefixed here opens the subshell that the script closes before its redirection, so
    // all openssl output goes to /dev/null. A nonzero exit throws.
    if (std::system(("(" + script).c_str()) != 0) throw std::runtime_error("openssl failed");
  }
  // The error_code overload keeps the destructor from throwing when removal fails.
  ~Certificates() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

// A function-local static: the certificates are made on the first call, once for the whole
// program, and removed at exit.
const Certificates& certificates() {
  static const Certificates made;
  return made;
}

// Serves one connection after another until stopped: reads the request head and its body,
// answers with a reply body of the configured size and closes with close_notify; with keep,
// answers in HTTP/1.1 request after request on the same connection until the client closes.
class TlsServer {
 public:
  // certificates() runs first so the files exist before the context loads them. Loading failure
  // throws.
  explicit TlsServer(std::size_t replySize, bool keep = false) : keep_(keep) {
    const Certificates& certs = certificates();
    context_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(context_, (certs.dir + "/server.pem").c_str(),
                                     SSL_FILETYPE_PEM) <= 0 ||
        SSL_CTX_use_PrivateKey_file(context_, (certs.dir + "/server.key").c_str(),
                                    SSL_FILETYPE_PEM) <= 0) {
      throw std::runtime_error("server certificate");
    }
    std::string body(replySize, 'r');
    // Without keep, an HTTP/1.0 reply, so the close after it ends the body. With keep, HTTP/1.1
    // with Content-Length, so the client knows where the reply ends and can send the next request
    // on the same connection.
    reply_ = std::string(keep ? "HTTP/1.1" : "HTTP/1.0") +
             " 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n\r\n" + body;
    // The thread starts only after the context and reply are ready.
    thread_ = std::thread([this] { run(); });
  }

  ~TlsServer() {
    // The shutdown wakes the blocked accept4 so the thread can see stopping_ and end before join.
    stopping_ = true;
    ::shutdown(listener_.descriptor(), SHUT_RDWR);
    thread_.join();
    // The context is freed only after join, because the thread builds every SSL from it.
    SSL_CTX_free(context_);
  }

  std::string url() const {
    return "https://127.0.0.1:" + std::to_string(listener_.port()) + "/RPC2";
  }

 private:
  void run() {
    while (!stopping_) {
      const int peer = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
      // Any accept failure ends the thread, including the one the destructor causes.
      if (peer < 0) return;
      serve(peer);
      ::close(peer);
    }
  }

  void serve(int peer) {
    // One SSL per connection, bound to the accepted socket.
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, peer);
    // A failed handshake skips straight to cleanup and the next connection. On success, requests
    // are answered until one fails or, without keep, after the first. close_notify is then sent.
    if (SSL_accept(ssl) == 1) {
      while (answer(ssl) && keep_) {
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    // Drops any errors this connection left in this thread's OpenSSL error queue, so they do not
    // show up in the next connection's checks.
    ERR_clear_error();
  }

  // Reads one request and sends the reply; false when the client closed first.
  bool answer(SSL* ssl) {
    std::string request;
    char buffer[16384];
    std::size_t needed = std::string::npos;
    // needed stays npos until both the blank line and "Content-Length: " have arrived, then equals
    // head + 4 + the announced length. A request without that field reads until the client closes
    // and returns false.
    while (needed == std::string::npos || request.size() < needed) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0) return false;
      request.append(buffer, static_cast<std::size_t>(got));
      const std::size_t head = request.find("\r\n\r\n");
      const std::size_t field = request.find("Content-Length: ");
      if (head != std::string::npos && field != std::string::npos) {
        needed = head + 4 + std::strtoul(request.c_str() + field + 16, nullptr, 10);
      }
    }
    std::size_t sent = 0;
    while (sent < reply_.size()) {
      // Writes go in chunks of at most 1 MiB to keep the length within int. A reply of 5000000
      // body bytes plus its head takes five writes.
      const int wrote =
          SSL_write(ssl, reply_.data() + sent,
                    static_cast<int>(std::min<std::size_t>(reply_.size() - sent, 1 << 20)));
      if (wrote <= 0) return false;
      sent += static_cast<std::size_t>(wrote);
    }
    return true;
  }

  // Fixed for the server's life; selects the reply's HTTP version and the per-connection loop.
  bool keep_;
  SSL_CTX* context_ = nullptr;
  std::string reply_;
  // The reply served to every request, built once in the constructor.
  td::test::HeldPort listener_{0, true, 8};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A new TLS handler and client each iteration, so every post pays a full handshake and certificate
// verification.
void HttpsPostOurs(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  TlsServer server(size);
  const std::string root = certificates().dir + "/ca.pem";
  for (auto _ : state) {
    td::TIdSSLIOHandlerSocket tls;
    // Pointing at the benchmark's CA lets verification of the server certificate succeed.
    tls.SSLOptions().RootCertFile = root;
    td::TIdHTTP http;
    // tls is declared before http, so it is destroyed after the client that holds a pointer to it.
    http.SetIOHandler(&tls);
    http.SetReadTimeout(10000);
    http.Request().ContentType = "text/xml";
    td::StringStream source(kRequestBody);
    td::StringStream response;
    http.Post(server.url(), source, response);
    // The collected body must have the configured size, or the run is marked failed.
    if (response.dataString().size() != size) state.SkipWithError("short reply");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// libcurl write callback: it appends the chunk and returns its full size, since a shorter return
// aborts the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A new easy handle each iteration, so each post opens a new connection and does a full handshake.
void HttpsPostLibcurl(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  TlsServer server(size);
  const std::string root = certificates().dir + "/ca.pem";
  const std::string url = server.url();
  for (auto _ : state) {
    CURL* curl = curl_easy_init();
    std::string response;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // CAINFO points libcurl at the same CA file, so it verifies the same certificate chain.
    curl_easy_setopt(curl, CURLOPT_CAINFO, root.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kRequestBody.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(kRequestBody.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || response.size() != size) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// Repeated small calls on one kept connection: ours keeping it, libcurl reusing its handle.
void HttpsKeptOurs(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // A keep server answers request after request on one connection.
  TlsServer server(size, true);
  td::TIdSSLIOHandlerSocket tls;
  tls.SSLOptions().RootCertFile = certificates().dir + "/ca.pem";
  td::TIdHTTP http;
  http.SetIOHandler(&tls);
  http.SetReadTimeout(10000);
  // The client and handler are built once, outside the loop. Only the first iteration pays the
  // handshake; later posts reuse the kept connection.
  http.KeepConnection = true;
  const std::string url = server.url();
  for (auto _ : state) {
    // Content type and keep-alive are set on the request before every post.
    http.Request().ContentType = "text/xml";
    http.Request().Connection = "keep-alive";
    td::StringStream source(kRequestBody);
    td::StringStream response;
    http.Post(url, source, response);
    if (response.dataString().size() != size) state.SkipWithError("short reply");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void HttpsKeptLibcurl(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  TlsServer server(size, true);
  const std::string root = certificates().dir + "/ca.pem";
  const std::string url = server.url();
  // One easy handle for all iterations. libcurl keeps its connection cache in the handle, so later
  // performs reuse the TLS connection.
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
  std::string response;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, root.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kRequestBody.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(kRequestBody.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  for (auto _ : state) {
    // collect appends, so the previous reply has to be cleared before the size check.
    response.clear();
    if (curl_easy_perform(curl) != CURLE_OK || response.size() != size) {
      state.SkipWithError("curl failed");
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

}  // namespace

// Kept connections are timed at 200 bytes in microseconds; new connections are timed at 200 bytes
// and 5 MB in milliseconds.
BENCHMARK(HttpsKeptOurs)
    ->Name("HttpsKept/ours")
    ->Arg(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(HttpsKeptLibcurl)
    ->Name("HttpsKept/libcurl")
    ->Arg(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(HttpsPostOurs)
    ->Name("HttpsPost/ours")
    ->Arg(200)
    ->Arg(5000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HttpsPostLibcurl)
    ->Name("HttpsPost/libcurl")
    ->Arg(200)
    ->Arg(5000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// curl_global_init must come before any easy handle and curl_global_cleanup after the last one, so
// both wrap the whole run.
int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
