#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace td::test {

// Runs a program (looked up in PATH) and waits at most timeoutMs for it, killing it after
// that. Returns its exit code, -1 when it could not run or was killed; output receives what
// it wrote to stdout and stderr.
int runProgram(const std::vector<std::string>& arguments, int timeoutMs,
               std::string* output = nullptr);

// Keys and certificates for TLS tests, made with the openssl command in a fresh temporary
// directory that goes away with the object. Throws std::runtime_error when openssl fails.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // The root that signed the server's and the other name's certificates.
  std::string caFile() const { return dir_ + "/ca.pem"; }
  // For localhost, 127.0.0.1 and ::1.
  std::string serverCert() const { return dir_ + "/server.pem"; }
  std::string serverKey() const { return dir_ + "/server.key"; }
  // For other.example only.
  std::string otherCert() const { return dir_ + "/other.pem"; }
  std::string otherKey() const { return dir_ + "/other.key"; }
  // For localhost, 127.0.0.1 and ::1, signed by itself.
  std::string selfSignedCert() const { return dir_ + "/self.pem"; }
  std::string selfSignedKey() const { return dir_ + "/self.key"; }
  // A key that belongs to none of the certificates.
  std::string strayKey() const { return dir_ + "/stray.key"; }
  const std::string& directory() const { return dir_; }

 private:
  std::string dir_;
};

// One set of certificates for the whole test program, made on first use.
const TestCertificates& sharedCertificates();

// tls_peer.py serving one TLS connection in the given mode (see the script), on 127.0.0.1 or,
// with the extra arguments "--host ::1", on ::1; the constructor returns once it listens. The
// destructor stops it. Throws std::runtime_error when it does not start within 10 s.
class TlsPeer {
 public:
  TlsPeer(const std::string& certificate, const std::string& key, const std::string& mode,
          const std::vector<std::string>& extraArguments = {});
  ~TlsPeer();
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
};

}  // namespace td::test
