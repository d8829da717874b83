/*
 * Runs helper programs with their combined output captured on a pipe and every wait bounded, and
 * builds the TLS material the tests use. TestCertificates calls openssl to create, in a fresh
 * temporary directory, a root CA, a server certificate signed by it for the loopback names, one
 * signed for another name, a self-signed certificate and a lone key; it deletes the directory on
 * destruction. sharedCertificates builds that set once per process. TlsPeer starts the Python TLS
 * server script, takes its port from the first line it prints and terminates it on destruction.
 */
#include "support/tls_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// POSIX does not require any header to declare environ. It is passed so spawned programs inherit
// this process's environment.
extern char** environ;

namespace td::test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a program with stdout and stderr on a pipe; returns its pid and the pipe's read end.
pid_t spawn(const std::vector<std::string>& arguments, int& readEnd) {
  // O_CLOEXEC keeps both pipe ends out of the child, except the dup2 copies on stdout and stderr,
  // which do not inherit the flag. The only writers are then the child and its descendants.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH and returns an error number rather than setting errno.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  // Closing the parent's write end just above lets reads reach end-of-file once the child side
  // closes. On a failed start, the read end is also closed before throwing.
  if (failed != 0) {
    ::close(pipeEnds[0]);
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  readEnd = pipeEnds[0];
  return pid;
}

// Waits up to timeoutMs for the child to end; kills it after that. Its exit code, or -1.
int reap(pid_t pid, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  // Polls every 5 ms. On timeout the child is killed and then waited for, so no zombie is left.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal also gives -1, the same as a timeout.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void run(const std::vector<std::string>& arguments) {
  std::string output;
  if (runProgram(arguments, 30000, &output) != 0) {
    throw std::runtime_error(arguments[0] + " failed: " + output);
  }
}

void write(const std::string& file, const std::string& text) {
  std::ofstream(file) << text;
}

std::string scriptPath() {
  return std::string(TD_TEST_SUPPORT_DIR) + "/tls_peer.py";
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, int timeoutMs, std::string* output) {
  int readEnd = -1;
  pid_t pid = -1;
  try {
    // A program that cannot start makes runProgram return -1.
    pid = spawn(arguments, readEnd);
  } catch (const std::runtime_error&) {
    return -1;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string collected;
  char buffer[4096];
  // Reads until end-of-file, a read error or the deadline, whichever comes first.
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd descriptor{readEnd, POLLIN, 0};
    if (::poll(&descriptor, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
    if (got <= 0) break;
    collected.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(readEnd);
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Whatever time is left goes to reap. For example, with 30000 ms allowed and output ending at
  // 29990 ms, the child has 10 ms to exit; with no time left, reap kills it if it has not ended.
  const int code = reap(pid, static_cast<int>(std::max<long long>(left, 0)));
  if (output != nullptr) *output = collected;
  return code;
}

TestCertificates::TestCertificates() {
  // mkdtemp replaces the XXXXXX in place, so dir_ takes the name it actually created.
  std::string pattern = (std::filesystem::temp_directory_path() / "td-tls-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  const std::string ext = dir_ + "/ext.cnf";
  const std::string otherExt = dir_ + "/other.cnf";
  write(ext, "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n");
  write(otherExt, "subjectAltName=DNS:other.example\n");
  // Every key is a P-256 EC key, written unencrypted by -nodes so it loads without a passphrase.
  const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt",
                                           "ec_paramgen_curve:prime256v1", "-nodes"};
  auto request = [&](const std::string& name, const std::string& subject,
                     std::vector<std::string> extra) {
    std::vector<std::string> command = {"openssl", "req"};
    command.insert(command.end(), newKey.begin(), newKey.end());
    command.insert(command.end(), {"-keyout", dir_ + "/" + name + ".key", "-subj", subject});
    command.insert(command.end(), extra.begin(), extra.end());
    run(command);
  };
  auto sign = [&](const std::string& name, const std::string& extensions) {
    run({"openssl", "x509", "-req", "-in", dir_ + "/" + name + ".csr", "-CA", caFile(), "-CAkey",
         dir_ + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out",
         dir_ + "/" + name + ".pem"});
  };
  // The CA is made first because sign needs its certificate and key. -x509 self-signs it directly,
  // with CA basic constraints and certificate-signing key usage.
  request("ca", "/CN=Test Root",
          {"-x509", "-days", "2", "-out", caFile(), "-addext", "basicConstraints=critical,CA:TRUE",
           "-addext", "keyUsage=critical,keyCertSign"});
  request("server", "/CN=localhost", {"-out", dir_ + "/server.csr"});
  sign("server", ext);
  request("other", "/CN=other.example", {"-out", dir_ + "/other.csr"});
  sign("other", otherExt);
  // A self-signed certificate for the loopback names, with no CA behind it.
  request("self", "/CN=localhost",
          {"-x509", "-days", "2", "-out", selfSignedCert(), "-addext",
           "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"});
  // A key made on its own, for no certificate.
  run({"openssl", "genpkey", "-algorithm", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
       strayKey()});
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  // Removal errors go to ignored, so the destructor never throws.
  std::filesystem::remove_all(dir_, ignored);
}

const TestCertificates& sharedCertificates() {
  // Built on the first call, with thread-safe static initialisation, and destroyed at program
  // exit, which removes the directory.
  static const TestCertificates certificates;
  return certificates;
}

TlsPeer::TlsPeer(const std::string& certificate, const std::string& key, const std::string& mode,
                 const std::vector<std::string>& extraArguments) {
  std::vector<std::string> command = {"python3", scriptPath(), "--cert", certificate,
                                      "--key",   key,          "--mode", mode};
  command.insert(command.end(), extraArguments.begin(), extraArguments.end());
  pid_ = spawn(command, output_);
  std::string line;
  // The script's first output line is taken as its port, and startup allows 10 s for a newline to
  // arrive.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd descriptor{output_, POLLIN, 0};
    char buffer[256];
    ssize_t got = 0;
    // On timeout, end-of-file or a read error, the child is killed and reaped and the pipe closed
    // here, since a constructor that throws never runs the destructor.
    if (left <= 0 || ::poll(&descriptor, 1, static_cast<int>(left)) <= 0 ||
        (got = ::read(output_, buffer, sizeof buffer)) <= 0) {
      ::kill(pid_, SIGKILL);
      reap(pid_, 5000);
      ::close(output_);
      throw std::runtime_error("the TLS peer did not start: " + line);
    }
    line.append(buffer, static_cast<std::size_t>(got));
  }
  // atoi takes the leading digits of what was read; for example, "40123\n" gives 40123.
  port_ = std::atoi(line.c_str());
}

TlsPeer::~TlsPeer() {
  ::kill(pid_, SIGTERM);
  // SIGTERM just above asks for an orderly stop, and reap escalates to SIGKILL after 5 s.
  reap(pid_, 5000);
  ::close(output_);
}

}  // namespace td::test
