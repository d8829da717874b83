#pragma once

#include <memory>
#include <string>
#include <vector>

namespace td::test {

// A helper program run by a test (a Python peer, a proxy, a tool under test). Its standard
// output is a pipe the test reads line by line; the destructor ends it with SIGTERM (SIGKILL
// after a grace period) and reaps it, so no test leaves a process behind.
class ChildProcess {
 public:
  // Starts argv[0] (searched in PATH) with the given arguments and extra environment entries
  // ("NAME=value"). Throws std::runtime_error when it cannot start.
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment = {},
                        bool mergeStandardError = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of output without its line end; throws std::runtime_error when none comes
  // within timeoutMs or the output ends.
  std::string readLine(int timeoutMs);
  // Everything still to come, until the program closes its output (bounded by timeoutMs).
  std::string readAll(int timeoutMs);
  // Waits for the exit and returns the status (128 + signal for a signal); -1 on timeout.
  int wait(int timeoutMs);
  void terminate();
  int pid() const { return pid_; }

 private:
  bool fill(int timeoutMs);

  int pid_ = -1;
  int output_ = -1;
  std::string buffered_;
  int status_ = -1;
  bool reaped_ = false;
};

// Starts a server that prints "READY <port>" once it listens, and gives the port.
class ReadyServer {
 public:
  explicit ReadyServer(const std::vector<std::string>& argv, int timeoutMs = 15000);
  int port() const { return port_; }
  ChildProcess& process() { return process_; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

// tinyproxy on 127.0.0.1, started with a configuration of its own (Basic authentication when
// a user name is given) and waited for until it accepts connections. Throws
// std::runtime_error when it does not come up.
class TinyProxy {
 public:
  explicit TinyProxy(const std::string& user = "", const std::string& password = "");
  int port() const { return port_; }
  ChildProcess& process() { return *process_; }

 private:
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// PHP's built-in web server on 127.0.0.1 running one script, waited for until it accepts
// connections. Throws std::runtime_error when it does not come up.
class PhpServer {
 public:
  explicit PhpServer(const std::string& script);
  int port() const { return port_; }

 private:
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// squid on 127.0.0.1 asking one user for Basic (basic_ncsa_auth) or Digest (digest_file_auth:
// MD5, qop=auth) authentication, no cache, no logs; CONNECT goes to any port. Waited for until
// it accepts connections. Throws std::runtime_error when it does not come up.
class SquidProxy {
 public:
  enum class Scheme { Basic, Digest };
  SquidProxy(const std::string& user, const std::string& password, Scheme scheme = Scheme::Digest);
  ~SquidProxy();
  SquidProxy(const SquidProxy&) = delete;
  SquidProxy& operator=(const SquidProxy&) = delete;
  int port() const { return port_; }

 private:
  int port_ = 0;
  std::string directory_;
  std::unique_ptr<ChildProcess> process_;
};

// An XML-RPC server on PHP's xmlrpc extension (tests/support/php_server.php, at kPath) behind
// a real web server that asks one user for Digest authentication in realm "keys":
//   Apache with mod_auth_digest and mod_php, MD5 only, qop=auth;
//   lighttpd with mod_auth, SHA-256 only, qop=auth, in front of PHP's built-in server.
// Both listen on 127.0.0.1 from a folder of their own and are waited for until they accept
// connections. Throws std::runtime_error when the server does not come up.
class DigestWebServer {
 public:
  enum class Kind { Apache, Lighttpd };
  static constexpr const char* kPath = "/tdkeys/xmlserver.php";
  DigestWebServer(Kind kind, const std::string& user, const std::string& password);
  ~DigestWebServer();
  DigestWebServer(const DigestWebServer&) = delete;
  DigestWebServer& operator=(const DigestWebServer&) = delete;
  int port() const { return port_; }

 private:
  int port_ = 0;
  std::string directory_;
  std::unique_ptr<PhpServer> php_;
  std::unique_ptr<ChildProcess> process_;
};

// Where the project's sources are, for scripts and data files the tests run.
std::string sourcePath(const std::string& relative);

}  // namespace td::test
