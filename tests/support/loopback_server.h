#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/held_port.h"

namespace td::test {

// A scripted TCP peer on 127.0.0.1 (or ::1) for tests. It listens on an ephemeral port from its
// constructor on, accepts one connection per script in order on its own thread, captures
// every byte the client sends, replies with the script's chunks and ends the connection the
// script's way. Every wait is bounded, and the destructor wakes and joins the thread and
// closes every socket.
//
//   LoopbackServer server(Script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\n\r\n"));
//   client.SetPort(server.port());
//   ...
//   EXPECT_EQ(server.received(), "GET / HTTP/1.0\r\n\r\n");
class LoopbackServer {
 public:
  struct Chunk {
    std::string bytes;
    // Waited before the chunk is sent, reading (and capturing) what the client sends.
    int pauseBeforeMs = 0;
    // When set, the chunk waits until the client has sent this text once more than for the
    // chunks before it that waited for it.
    std::string awaited;
  };

  enum class Ending {
    // Sends FIN, reads what the client still sends (so Linux sends no reset), then closes.
    Close,
    // Sends FIN and keeps reading until the client closes.
    HalfClose,
    // Aborts with a reset (SO_LINGER 0).
    Reset,
    // Keeps the connection open and reads until the client closes.
    Hold,
  };

  // What one connection does, built step by step:
  //   Script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\n").send("body", 100).end(Ending::Hold)
  struct Script {
    // The reply starts once the captured bytes contain this.
    Script& expect(std::string text) {
      waitFor = std::move(text);
      return *this;
    }
    Script& send(std::string bytes, int pauseBeforeMs = 0) {
      chunks.push_back(Chunk{std::move(bytes), pauseBeforeMs, {}});
      return *this;
    }
    // Sends the bytes once the client has sent the text one more time: the answer to each of
    // several requests on one connection.
    Script& answer(std::string text, std::string bytes) {
      chunks.push_back(Chunk{std::move(bytes), 0, std::move(text)});
      return *this;
    }
    Script& end(Ending how) {
      ending = how;
      return *this;
    }
    // After the chunks, sends these bytes again and again (each time after the pause) until
    // the client closes, for at most 30 s: a peer that never stops talking.
    Script& sendForever(std::string bytes, int pauseBeforeMs = 0) {
      endless = Chunk{std::move(bytes), pauseBeforeMs, {}};
      return *this;
    }

    std::string waitFor;
    std::vector<Chunk> chunks;
    std::optional<Chunk> endless;
    Ending ending = Ending::Close;
  };

  explicit LoopbackServer(Script script, Loopback loopback = Loopback::IPv4);
  explicit LoopbackServer(std::vector<Script> scripts, Loopback loopback = Loopback::IPv4);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return listener_.port(); }
  // What the client sent on the given connection, once that connection has ended (waits up
  // to 10 s; "" if it did not end by then).
  std::string received(std::size_t connection = 0);
  // What the given connection has captured so far, without waiting.
  std::string receivedSoFar(std::size_t connection = 0);
  std::size_t acceptedCount();
  // Whether the client closed the given connection before the script had sent everything
  // (for a sendForever script: at all), once that connection has ended (waits as received).
  bool clientLeftEarly(std::size_t connection = 0);

 private:
  void run();
  void serve(int client, std::size_t index);
  // Waits for events on fd (up to timeoutMs, -1 without limit) or the stop signal: the
  // returned revents, 0 on timeout, -1 when stopping.
  int waitFor(int fd, short events, int timeoutMs);
  // Whether the destructor has asked the thread to stop.
  bool stopping();
  // Reads what is there into the capture; false once the client has closed or failed.
  bool readSome(int client, std::size_t index);
  bool sendAll(int client, std::size_t index, const std::string& bytes);
  // False once the client has closed.
  bool pause(int client, std::size_t index, int milliseconds);
  void drainUntilClosed(int client, std::size_t index, int quietMs, int limitMs);

  std::vector<Script> scripts_;
  HeldPort listener_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> captured_;
  std::vector<bool> finished_;
  std::vector<bool> leftEarly_;
  std::size_t accepted_ = 0;
  std::thread thread_;
};

// A listener whose backlog is full, so a further connect to it stays pending: connects
// made against it time out instead of being refused or accepted. Holds the sockets that
// fill the backlog.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  int port() const { return listener_.port(); }
  // Whether a connect to it was seen to stay pending while it was set up.
  bool pending() const { return pending_; }

 private:
  HeldPort listener_;
  std::vector<int> fillers_;
  bool pending_ = false;
};

// Open descriptors and threads of this process, to show that nothing leaks.
int openDescriptorCount();
int threadCount();

}  // namespace td::test
