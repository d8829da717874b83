/*
 * Starts external programs for tests and talks to them. ChildProcess spawns a program with the
 * inherited environment plus extra entries and captures its standard output, and optionally
 * standard error, through a pipe. It offers line reads and bulk reads with deadlines, a timed
 * wait, and a stop that sends SIGTERM and then SIGKILL. ReadyServer reads lines until one
 * announces a port. The proxy and web-server wrappers pick a free loopback port, write any
 * configuration under /tmp, start the server and wait until the port accepts connections, throwing
 * with the server's output when it never does.
 */
#include "support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// The POSIX process environment, which is copied into every child.
extern char** environ;

namespace td::test {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The value is clamped to 0, so a deadline already past gives poll a zero timeout rather than a
  // negative one, which would wait forever.
  return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, bool mergeStandardError) {
  int pipeEnds[2];
  // Both ends are close-on-exec. The copies made by dup2 lose that flag, so the child keeps only
  // its standard output and error on the pipe.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  if (mergeStandardError) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);

  std::vector<char*> arguments;
  // posix_spawnp takes char* const[]. The strings stay alive in argv until the call returns.
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  std::vector<std::string> environmentText;
  // The extra entries are appended after the inherited ones.
  for (char** entry = environ; *entry != nullptr; ++entry) environmentText.emplace_back(*entry);
  for (const auto& entry : environment) environmentText.push_back(entry);
  std::vector<char*> environmentPointers;
  // These pointers point into environmentText's strings, so that vector must not change before the
  // spawn.
  for (auto& entry : environmentText) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);

  // posix_spawnp searches PATH for the program and returns an error number instead of setting
  // errno, hence std::strerror(result).
  const int result = ::posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(),
                                    environmentPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (result != 0) {
    ::close(pipeEnds[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(result));
  }
  output_ = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
  // The child is stopped and reaped before its pipe is closed.
  terminate();
  if (output_ >= 0) ::close(output_);
}

// One poll and at most one read of up to 4096 bytes. The result is false on timeout, on error and
// at end of file, and callers take false to mean that no more output is coming in time.
bool ChildProcess::fill(int timeoutMs) {
  pollfd entry{output_, POLLIN, 0};
  const int ready = ::poll(&entry, 1, timeoutMs);
  if (ready <= 0) return false;
  char block[4096];
  const ssize_t got = ::read(output_, block, sizeof block);
  if (got <= 0) return false;
  buffered_.append(block, static_cast<std::size_t>(got));
  return true;
}

std::string ChildProcess::readLine(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      // A trailing CR is dropped, so CRLF lines read the same as LF lines.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (!fill(remainingMs(deadline))) {
      // The exception carries the partial output buffered so far, to help explain a child that
      // failed.
      throw std::runtime_error("no output line from the child process; so far: " + buffered_);
    }
  }
}

std::string ChildProcess::readAll(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The loop body is empty. The condition does the reading until the deadline passes or fill
  // returns false.
  while (remainingMs(deadline) > 0 && fill(remainingMs(deadline))) {
  }
  std::string all = std::move(buffered_);
  // A moved-from string is left in a valid but unspecified state, so it is cleared explicitly.
  buffered_.clear();
  return all;
}

int ChildProcess::wait(int timeoutMs) {
  // The status is cached, because a second waitpid on a reaped child would fail.
  if (reaped_) return status_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      // The result is the exit code, or 128 plus the signal number, so a child ended by SIGTERM
      // (15) gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // Returns -1 on timeout. waitpid is polled every 10 ms with WNOHANG.
    if (remainingMs(deadline) == 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::terminate() {
  // A pid of 0 or below is never signalled, since kill would then target a process group.
  if (reaped_ || pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // The child gets 5 seconds to exit after SIGTERM before SIGKILL is sent.
  if (wait(5000) < 0) {
    ::kill(pid_, SIGKILL);
    wait(5000);
  }
}

ReadyServer::ReadyServer(const std::vector<std::string>& argv, int timeoutMs) : process_(argv) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::string line = process_.readLine(remainingMs(deadline));
    // rfind with position 0 tests the prefix only: "READY 8123" gives port 8123. Other lines are
    // skipped, and readLine throws once the deadline passes.
    if (line.rfind("READY ", 0) == 0) {
      port_ = std::stoi(line.substr(6));
      return;
    }
  }
}

namespace {

// A port nobody listens on just now: the kernel's pick for a socket bound and closed again.
int freeLoopbackPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // With port 0 the kernel picks a port during bind, and getsockname reads it back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (probe >= 0) ::close(probe);
    throw std::runtime_error("no free port");
  }
  ::close(probe);
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (probe >= 0) ::close(probe);
  return connected;
}

// Whether a server just started accepts connections on the port within the time (squid and
// Apache take a while to start on a loaded machine).
bool acceptsSoon(int port, std::chrono::seconds within = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + within;
  while (!accepts(port)) {
    if (Clock::now() > deadline) return false;
    // The port is tried again every 50 ms until the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Waits until the server accepts connections and throws with what it wrote when it does not.
void awaitListening(int port, ChildProcess& process, const std::string& what) {
  if (!acceptsSoon(port, std::chrono::seconds(30))) {
    // readAll(100) collects what the server wrote, for the error message.
    throw std::runtime_error(what + " did not start: " + process.readAll(100));
  }
}

}  // namespace

TinyProxy::TinyProxy(const std::string& user, const std::string& password)
    : port_(freeLoopbackPort()) {
  char pattern[] = "/tmp/td-tinyproxy-XXXXXX";
  // mkstemp replaces the X characters in place, so pattern then holds the file's real path.
  const int file = ::mkstemp(pattern);
  if (file < 0) throw std::runtime_error("no configuration file for tinyproxy");
  std::string config = "Port " + std::to_string(port_) +
                       "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 10\n"
                       "LogLevel Critical\n";
  // Authentication is set up only when a user is given; an empty user leaves the proxy open.
  if (!user.empty()) config += "BasicAuth " + user + " " + password + "\n";
  const bool written =
      ::write(file, config.data(), config.size()) == static_cast<ssize_t>(config.size());
  ::close(file);
  if (!written) throw std::runtime_error("cannot write tinyproxy's configuration");
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"tinyproxy", "-d", "-c", pattern}, std::vector<std::string>{}, true);
  const bool listening = acceptsSoon(port_);
  // Read at start-up; the file is not needed any more.
  ::unlink(pattern);
  if (!listening) throw std::runtime_error("tinyproxy did not start: " + process_->readAll(100));
}

PhpServer::PhpServer(const std::string& script) : port_(freeLoopbackPort()) {
  // PHP's built-in server is started with the script as its router.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"php", "-S", "127.0.0.1:" + std::to_string(port_), script},
      std::vector<std::string>{}, true);
  awaitListening(port_, *process_, "PHP's web server");
}

namespace {

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

namespace {

// A folder under /tmp that servers dropping root for their own user can still read.
std::string readableFolder(const char* name) {
  std::string pattern = std::string("/tmp/td-") + name + "-XXXXXX";
  // mkdtemp fills in the name inside the string's own buffer.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error(std::string("no folder for ") + name);
  ::chmod(pattern.c_str(), 0755);
  return pattern;
}

void writeReadableFile(const std::string& path, const std::string& text) {
  writeFile(path, text);
  ::chmod(path.c_str(), 0644);
}

// The MD5 of a text in hex, as an htdigest file holds it.
std::string hexMd5(const std::string& text) {
  // The text goes to python3 as an argument, so it is never read by a shell.
  ChildProcess hasher({"python3", "-c",
                       "import hashlib, sys; print(hashlib.md5(sys.argv[1].encode()).hexdigest())",
                       text});
  return hasher.readLine(10000);
}

}  // namespace

SquidProxy::SquidProxy(const std::string& user, const std::string& password, Scheme scheme)
    : port_(freeLoopbackPort()), directory_(readableFolder("squid")) {
  std::string helper;
  if (scheme == Scheme::Basic) {
    // basic_ncsa_auth reads an htpasswd file; openssl makes its MD5-crypt line.
    ChildProcess hasher({"openssl", "passwd", "-1", password});
    writeReadableFile(directory_ + "/passwd", user + ":" + hasher.readLine(10000) + "\n");
    helper = "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + directory_ +
             "/passwd\nauth_param basic children 1 startup=1\nauth_param basic realm keys\n";
  } else {
    // The digest helper reads the password as written here, in plain text.
    writeReadableFile(directory_ + "/passwd", user + ":" + password + "\n");
    helper = "auth_param digest program /usr/lib/squid/digest_file_auth " + directory_ +
             "/passwd\nauth_param digest children 1 startup=1\nauth_param digest realm keys\n";
  }
  // Caching and logging are off, and shutdown_lifetime 0 lets SIGTERM end squid at once. Only
  // authenticated users are let through.
  writeReadableFile(directory_ + "/squid.conf", "http_port 127.0.0.1:" + std::to_string(port_) +
                                                    "\n"
                                                    "pid_filename none\n"
                                                    "cache_log /dev/null\n"
                                                    "access_log none\n"
                                                    "cache deny all\n"
                                                    "shutdown_lifetime 0 seconds\n" +
                                                    helper +
                                                    "acl users proxy_auth REQUIRED\n"
                                                    "http_access allow users\n"
                                                    "http_access deny all\n");
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"squid", "-N", "-f", directory_ + "/squid.conf"},
      std::vector<std::string>{}, true);
  awaitListening(port_, *process_, "squid");
}

SquidProxy::~SquidProxy() {
  // squid is stopped before the folder it reads from is removed.
  process_.reset();
  std::filesystem::remove_all(directory_);
}

DigestWebServer::DigestWebServer(Kind kind, const std::string& user, const std::string& password)
    : port_(freeLoopbackPort()), directory_(readableFolder("web")) {
  const std::string listen = "127.0.0.1:" + std::to_string(port_);
  const std::string realm = "keys";
  if (kind == Kind::Apache) {
    // The script under the path clients call; Apache drops root for www-data, which reads it.
    std::filesystem::create_directories(directory_ + "/tdkeys");
    ::chmod((directory_ + "/tdkeys").c_str(), 0755);
    std::filesystem::copy_file(sourcePath("tests/support/php_server.php"), directory_ + kPath);
    ::chmod((directory_ + kPath).c_str(), 0644);
    writeReadableFile(
        directory_ + "/digest",
        user + ":" + realm + ":" + hexMd5(user + ":" + realm + ":" + password) + "\n");
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string config = "ServerRoot " + directory_ + "\nListen " + listen +
                         "\nServerName 127.0.0.1\nPidFile " + directory_ +
                         "/apache.pid\nDefaultRuntimeDir " + directory_ + "\nErrorLog " +
                         directory_ + "/error.log\nDocumentRoot " + directory_ + "\n";
    for (const char* module :
         {"mpm_prefork", "authz_core", "authz_user", "authn_core", "authn_file", "auth_digest"}) {
      config +=
          std::string("LoadModule ") + module + "_module " + modules + "mod_" + module + ".so\n";
    }
    config += "LoadModule php_module " + modules + "libphp8.2.so\n";
    // User and Group are written only when running as root, the only case in which Apache can
    // switch users.
    if (::geteuid() == 0) config += "User www-data\nGroup www-data\n";
    config +=
        "<FilesMatch \"\\.php$\">\n  SetHandler application/x-httpd-php\n</FilesMatch>\n"
        "<Location \"/\">\n"
        "  AuthType Digest\n"
        "  AuthName \"" +
        realm +
        "\"\n"
        "  AuthDigestProvider file\n"
        "  AuthUserFile " +
        directory_ +
        "/digest\n"
        "  Require valid-user\n"
        "</Location>\n";
    writeReadableFile(directory_ + "/apache.conf", config);
    // One process in the foreground (-X), ended by the test's SIGTERM.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"apache2", "-X", "-f", directory_ + "/apache.conf"},
        std::vector<std::string>{}, true);
    try {
      awaitListening(port_, *process_, "Apache");
    } catch (const std::runtime_error& failure) {
      // Apache writes start-up failures to error.log rather than to its output, so the log is
      // added to the message.
      std::ifstream log(directory_ + "/error.log");
      throw std::runtime_error(failure.what() +
                               std::string(std::istreambuf_iterator<char>(log), {}));
    }
    return;
  }
  // For the other server kind, lighttpd checks the digest and forwards each request to a separate
  // PHP server on its own port.
  php_ = std::make_unique<PhpServer>(sourcePath("tests/support/php_server.php"));
  // lighttpd's plain back end holds the password itself, which serves any algorithm.
  writeReadableFile(directory_ + "/users", user + ":" + password + "\n");
  writeReadableFile(
      directory_ + "/lighttpd.conf",
      "server.port = " + std::to_string(port_) +
          "\nserver.bind = \"127.0.0.1\"\n"
          "server.document-root = \"" +
          directory_ +
          "\"\n"
          "server.errorlog = \"/dev/stderr\"\n"
          "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_proxy\")\n"
          "auth.backend = \"plain\"\n"
          "auth.backend.plain.userfile = \"" +
          directory_ +
          "/users\"\n"
          "auth.require = (\"\" => (\"method\" => \"digest\", \"algorithm\" => \"SHA-256\", "
          "\"realm\" => \"" +
          realm +
          "\", \"require\" => \"valid-user\"))\n"
          "proxy.server = (\"\" => ((\"host\" => \"127.0.0.1\", \"port\" => " +
          std::to_string(php_->port()) + ")))\n");
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"lighttpd", "-D", "-f", directory_ + "/lighttpd.conf"},
      std::vector<std::string>{}, true);
  awaitListening(port_, *process_, "lighttpd");
}

DigestWebServer::~DigestWebServer() {
  // The front server stops first, then the PHP back end, and the folder goes last.
  process_.reset();
  php_.reset();
  std::filesystem::remove_all(directory_);
}

std::string sourcePath(const std::string& relative) {
  // TD_SOURCE_DIR is fixed at build time.
  return std::string(TD_SOURCE_DIR) + "/" + relative;
}

}  // namespace td::test
