// The buffered connection against the plainest code that could do the same job on the same
// loopback connection: ReadStream against a loop of recv into 32 KiB, ReadLine against recv
// into 32 KiB plus memchr splitting. Each iteration opens a connection to a sender thread
// that writes a pre-built payload and closes; both sides pay the same connect.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "discard_stream.h"
#include "net/tcp_client.h"
#include "platform/stream.h"
#include "support/held_port.h"

namespace {

// Receive buffer size of the plain recv loops.
constexpr std::size_t kAnchorBufferSize = 32768;
// 100 MiB per stream iteration: 100 << 20 = 104857600, the number in the benchmark names.
constexpr std::int64_t kStreamBytes = 100LL << 20;
// Lines per ReadLine iteration; the number in the benchmark names.
constexpr int kLineCount = 100000;

using td::bench::DiscardStream;

// A listener on 127.0.0.1; Serve() starts a thread that accepts one connection, sends the
// payload (repeated to total bytes), reads until the client closes, and ends.
class Sender {
 public:
  explicit Sender(std::string payload) : payload_(std::move(payload)) {}
  ~Sender() {
    if (thread_.joinable()) thread_.join();
  }

  int port() const { return listener_.port(); }

  // Joins any earlier thread first, since each thread accepts exactly one connection. Call it
  // before the client connects each iteration.
  void Serve(std::int64_t total) {
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this, total] {
      const int peer = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      std::int64_t left = total;
      while (left > 0) {
        // Each chunk is min(left, payload size), always sent from the payload's start. 100 MiB
        // from a 1 MiB payload is 100 full copies; the line payload with total equal to its size
        // goes out in one pass.
        const auto chunk = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(payload_.size())));
        std::size_t done = 0;
        while (done < chunk) {
          const ssize_t sent = ::send(peer, payload_.data() + done, chunk - done, MSG_NOSIGNAL);
          if (sent <= 0) break;
          done += static_cast<std::size_t>(sent);
        }
        // A failed send ends the sending early; the client then sees a short stream and fails the
        // run.
        if (done < chunk) break;
        left -= static_cast<std::int64_t>(chunk);
      }
      ::shutdown(peer, SHUT_WR);
      char sink[256];
      while (::recv(peer, sink, sizeof sink, 0) > 0) {
      }
      ::close(peer);
    });
  }

  // Blocks until the sender thread has ended, that is, until the client has closed.
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::string payload_;
  td::test::HeldPort listener_{0, true, 4};
  std::thread thread_;
};

// A blocking connect to the sender; a refused connection throws.
int plainConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = td::test::loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to 127.0.0.1");
  }
  return fd;
}

void connectClient(td::TIdTCPClient& client, int port) {
  client.SetHost("127.0.0.1");
  client.SetPort(port);
  client.SetReadTimeout(10000);
  // Connect opens the connection that the sender's thread accepts.
  client.Connect();
}

std::string streamPayload() {
  std::string block(1 << 20, '\0');
  // i*131 cast to char gives a non-constant pattern. Since 131 is odd, every 256 bytes run through
  // all 256 byte values.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
  return block;
}

std::string linePayload() {
  std::string payload;
  for (int i = 0; i < kLineCount; ++i) {
    payload += "line " + std::to_string(i) + " of the reply\r\n";
  }
  return payload;
}

void ReadStreamOurs(benchmark::State& state) {
  Sender sender(streamPayload());
  for (auto _ : state) {
    // Serve runs first, so a thread is waiting to accept before the client connects.
    sender.Serve(kStreamBytes);
    td::TIdTCPClient client;
    connectClient(client, sender.port());
    DiscardStream sink;
    client.ReadStream(sink, kStreamBytes, false);
    client.Disconnect();
    sender.Finish();
    // The discard stream's count must equal the 100 MiB sent, or the run is marked failed.
    if (sink.size() != kStreamBytes) state.SkipWithError("short stream");
  }
  state.SetBytesProcessed(state.iterations() * kStreamBytes);
}

void ReadStreamRecv(benchmark::State& state) {
  Sender sender(streamPayload());
  std::vector<char> buffer(kAnchorBufferSize);
  for (auto _ : state) {
    sender.Serve(kStreamBytes);
    const int fd = plainConnect(sender.port());
    std::int64_t total = 0;
    // The loop stops at the full size, at end of stream, or on an error.
    while (total < kStreamBytes) {
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      total += got;
    }
    benchmark::DoNotOptimize(buffer.data());
    ::close(fd);
    sender.Finish();
    if (total != kStreamBytes) state.SkipWithError("short stream");
  }
  state.SetBytesProcessed(state.iterations() * kStreamBytes);
}

void ReadLineOurs(benchmark::State& state) {
  const std::string payload = linePayload();
  Sender sender(payload);
  for (auto _ : state) {
    sender.Serve(static_cast<std::int64_t>(payload.size()));
    td::TIdTCPClient client;
    connectClient(client, sender.port());
    std::size_t bytes = 0;
    for (int i = 0; i < kLineCount; ++i) {
      std::string line = client.ReadLine();
      bytes += line.size();
      benchmark::DoNotOptimize(line.data());
    }
    client.Disconnect();
    sender.Finish();
    // Only checks that some bytes arrived; line count and content are not compared.
    if (bytes == 0) state.SkipWithError("no lines");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
}

void ReadLineRecv(benchmark::State& state) {
  const std::string payload = linePayload();
  Sender sender(payload);
  std::vector<char> buffer(kAnchorBufferSize);
  for (auto _ : state) {
    sender.Serve(static_cast<std::int64_t>(payload.size()));
    const int fd = plainConnect(sender.port());
    std::size_t kept = 0;  // bytes of an unfinished line at the front of the buffer
    int lines = 0;
    while (lines < kLineCount) {
      // New bytes land after the kept partial line. A line longer than the 32 KiB buffer would
      // leave no room, so recv returns 0 and the loop ends early; the lines here are far shorter.
      const ssize_t got = ::recv(fd, buffer.data() + kept, buffer.size() - kept, 0);
      if (got <= 0) break;
      const char* cursor = buffer.data();
      const char* end = buffer.data() + kept + static_cast<std::size_t>(got);
      while (const auto* newline = static_cast<const char*>(
                 std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor)))) {
        // A CR before the LF is left out of the line, so lines match what a CRLF-aware reader
        // returns.
        const char* last = newline > cursor && newline[-1] == '\r' ? newline - 1 : newline;
        std::string line(cursor, static_cast<std::size_t>(last - cursor));
        benchmark::DoNotOptimize(line.data());
        ++lines;
        cursor = newline + 1;
      }
      // The unfinished tail moves to the buffer's front. memmove is needed because source and
      // target may overlap.
      kept = static_cast<std::size_t>(end - cursor);
      std::memmove(buffer.data(), cursor, kept);
    }
    ::close(fd);
    sender.Finish();
    // The run fails unless exactly kLineCount lines were split.
    if (lines != kLineCount) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
}

}  // namespace

// Real time, because the sender thread and the kernel do part of the work.
BENCHMARK(ReadStreamOurs)
    ->Name("ReadStream/ours/104857600")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ReadStreamRecv)
    ->Name("ReadStream/recv/104857600")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ReadLineOurs)->Name("ReadLine/ours/100000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadLineRecv)->Name("ReadLine/recv/100000")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
