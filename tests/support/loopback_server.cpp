/*
 * Acts as a scripted TCP peer on a loopback port: one thread accepts one connection per script, in
 * order, and for each one captures what the client sends, sends the script's chunks (some after
 * awaited text, some after a pause), may keep sending, then ends the connection as the script
 * says. Captures and per-connection flags live under mutex_, and changed_ lets received() wait
 * until a connection is done. A pipe works as the stop signal: the destructor writes to it and
 * every wait polls it, so the thread leaves whatever it is doing and can be joined. UnansweredPort
 * and the /proc counters serve tests of connects that hang and of leaked descriptors or threads.
 */
#include "support/loopback_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>

namespace td::test {
namespace {

// Upper bounds on each wait for a client that never acts; the stop pipe ends them sooner.
constexpr int kAcceptLimitMs = 30000;
constexpr int kWaitForLimitMs = 10000;
constexpr int kFinishLimitMs = 10000;
constexpr int kSendLimitMs = 10000;
constexpr int kForeverLimitMs = 30000;

// Skipping names that start with '.' leaves out "." and ".."; -1 means the directory could not be
// opened.
int countEntries(const char* directory) {
  DIR* dir = ::opendir(directory);
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

LoopbackServer::LoopbackServer(Script script, Loopback loopback)
    : LoopbackServer(std::vector<Script>{script}, loopback) {}

LoopbackServer::LoopbackServer(std::vector<Script> scripts, Loopback loopback)
    : scripts_(std::move(scripts)),
      listener_(0, true, 16, loopback),
      captured_(scripts_.size()),
      finished_(scripts_.size(), false),
      leftEarly_(scripts_.size(), false) {
  // The pipe is made before the thread starts because every wait in run() polls its read end.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("loopback server: no pipe");
  wakeRead_ = pipeEnds[0];
  wakeWrite_ = pipeEnds[1];
  thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
  const char wake = 1;
  // The byte is never read, so the read end stays readable and every later poll sees the stop.
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &wake, 1);
  thread_.join();
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string LoopbackServer::received(std::size_t connection) {
  std::unique_lock lock(mutex_);
  if (connection >= finished_.size()) return {};
  // On timeout the capture so far is returned as it is.
  changed_.wait_for(lock, std::chrono::milliseconds(kFinishLimitMs),
                    [&] { return finished_[connection]; });
  return captured_[connection];
}

std::string LoopbackServer::receivedSoFar(std::size_t connection) {
  std::lock_guard lock(mutex_);
  return connection < captured_.size() ? captured_[connection] : std::string();
}

bool LoopbackServer::clientLeftEarly(std::size_t connection) {
  // Waits for the connection to finish first, so the flag is final.
  received(connection);
  std::lock_guard lock(mutex_);
  return connection < leftEarly_.size() && leftEarly_[connection];
}

std::size_t LoopbackServer::acceptedCount() {
  std::lock_guard lock(mutex_);
  return accepted_;
}

bool LoopbackServer::stopping() {
  pollfd wake{wakeRead_, POLLIN, 0};
  // A zero timeout only checks whether the stop byte has been written.
  return ::poll(&wake, 1, 0) > 0;
}

// Returns -1 on stop or poll error, 0 on timeout, otherwise the events on fd; poll ignores a
// negative fd, which pause uses to wait for time alone.
int LoopbackServer::waitFor(int fd, short events, int timeoutMs) {
  pollfd descriptors[2] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}};
  while (true) {
    const int result = ::poll(descriptors, 2, timeoutMs);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 || descriptors[1].revents != 0) return -1;
    return result == 0 ? 0 : descriptors[0].revents;
  }
}

void LoopbackServer::run() {
  for (std::size_t index = 0; index < scripts_.size(); ++index) {
    // No connection within the limit, or a stop, ends the loop; later scripts stay unfinished and
    // received() on them waits its full limit.
    if (waitFor(listener_.descriptor(), POLLIN, kAcceptLimitMs) <= 0) break;
    const int client =
        ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) break;
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
    }
    serve(client, index);
    {
      std::lock_guard lock(mutex_);
      // Set only after serve() has ended and closed the connection.
      finished_[index] = true;
    }
    changed_.notify_all();
  }
}

void LoopbackServer::serve(int client, std::size_t index) {
  const Script& script = scripts_[index];
  bool open = true;
  // Reads until the capture holds the text `times` times (or the client ends, or the limit).
  const auto readUntil = [&](const std::string& text, std::size_t times) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitForLimitMs);
    const auto count = [&] {
      const std::string captured = receivedSoFar(index);
      std::size_t found = 0;
      for (std::size_t at = captured.find(text); at != std::string::npos;
           at = captured.find(text, at + text.size())) {
        ++found;
      }
      return found;
    };
    while (open && count() < times) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      const int events = waitFor(client, POLLIN, static_cast<int>(left));
      if (events < 0) open = false;
      if (events > 0) open = readSome(client, index);
    }
  };
  if (!script.waitFor.empty()) readUntil(script.waitFor, 1);
  std::map<std::string, std::size_t> answered;
  for (const Chunk& chunk : script.chunks) {
    if (!open) break;
    // Counts per text, so a second chunk awaiting the same text, for example "\r\n\r\n", waits for
    // its second occurrence.
    if (!chunk.awaited.empty()) readUntil(chunk.awaited, ++answered[chunk.awaited]);
    if (!open) break;
    pause(client, index, chunk.pauseBeforeMs);
    open = sendAll(client, index, chunk.bytes);
  }
  // Repeats until the client goes, a stop comes, or kForeverLimitMs runs out.
  if (script.endless) {
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kForeverLimitMs);
    while (open && !stopping() && std::chrono::steady_clock::now() < limit) {
      open = pause(client, index, script.endless->pauseBeforeMs) &&
             sendAll(client, index, script.endless->bytes);
    }
  }
  // open is false after a closed client, a failed send, a send that waited kSendLimitMs, or a
  // stop.
  if (!open) {
    std::lock_guard lock(mutex_);
    leftEarly_[index] = true;
  }
  switch (script.ending) {
    case Ending::Close:
      ::shutdown(client, SHUT_WR);
      // Half-closes, then captures until the client is quiet for 100 ms or 2 s have passed.
      drainUntilClosed(client, index, 100, 2000);
      break;
    case Ending::HalfClose:
      ::shutdown(client, SHUT_WR);
      drainUntilClosed(client, index, -1, kFinishLimitMs);
      break;
    case Ending::Reset: {
      // A zero linger makes the close below reset the connection instead of ending it normally.
      const linger abort{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      break;
    }
    case Ending::Hold:
      // No limit at all: only the client closing or the stop signal ends the wait.
      drainUntilClosed(client, index, -1, -1);
      break;
  }
  ::close(client);
}

bool LoopbackServer::readSome(int client, std::size_t index) {
  char buffer[65536];
  const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
  // Nothing was lost here, so the connection counts as open; 0 means the client closed.
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (got <= 0) return false;
  std::lock_guard lock(mutex_);
  captured_[index].append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool LoopbackServer::sendAll(int client, std::size_t index, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Reads while waiting to write, so the capture keeps up and a client that closes is noticed.
    const int events = waitFor(client, POLLOUT | POLLIN, kSendLimitMs);
    if (events <= 0) return false;
    if ((events & POLLIN) != 0 && !readSome(client, index)) return false;
    if ((events & POLLOUT) == 0) continue;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    const ssize_t sent = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (sent < 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

// Captures what arrives during the pause and returns whether the client is still open.
bool LoopbackServer::pause(int client, std::size_t index, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  bool open = true;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return open;
    // Once the client has closed, only the time is left to wait.
    const int events = waitFor(open ? client : -1, POLLIN, static_cast<int>(left));
    if (events < 0) return open;
    if (events > 0 && open) open = readSome(client, index);
  }
}

void LoopbackServer::drainUntilClosed(int client, std::size_t index, int quietMs, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (true) {
    int wait = quietMs;
    if (limitMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return;
      // quietMs -1 means no quiet limit and limitMs -1 no deadline; with 100 and 2000 and 1950 ms
      // left the wait is 100, with 40 left it is 40.
      wait = quietMs < 0 ? static_cast<int>(left) : std::min<int>(quietMs, static_cast<int>(left));
    }
    const int events = waitFor(client, POLLIN, wait);
    if (events <= 0) return;
    if (!readSome(client, index)) return;
  }
}

UnansweredPort::UnansweredPort() : listener_(0, true, 0) {
  // With a backlog of 0 Linux queues one connection; later SYNs go unanswered. Connect
  // until one stays pending.
  const sockaddr_in address = loopbackAddress(listener_.port());
  // Connects that finish, at once or within 200 ms, stay open to fill the queue; the first still
  // unfinished after 200 ms sets pending_, so at most 16 attempts are made.
  for (int attempt = 0; attempt < 16 && !pending_; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    fillers_.push_back(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      continue;
    }
    if (errno != EINPROGRESS) break;
    pollfd descriptor{fd, POLLOUT, 0};
    if (::poll(&descriptor, 1, 200) == 0) pending_ = true;
  }
}

UnansweredPort::~UnansweredPort() {
  // The pending connection is among the fillers and closes here too.
  for (const int fd : fillers_) ::close(fd);
}

int openDescriptorCount() {
  // One less for the descriptor opendir holds while counting.
  return countEntries("/proc/self/fd") - 1;
}

int threadCount() {
  // Each thread of the process has one entry in /proc/self/task.
  return countEntries("/proc/self/task");
}

}  // namespace td::test
