#pragma once

#include <string>

#include "tls/ssl_version.h"

namespace td {

enum TIdSSLMode { sslmUnassigned, sslmClient, sslmServer, sslmBoth };

// Bits of a verify mode set, as the library numbers them.
enum TIdSSLVerifyMode : unsigned {
  sslvrfPeer = 1,
  sslvrfFailIfNoPeerCert = 2,
  sslvrfClientOnce = 4,
};
using TIdSSLVerifyModeSet = unsigned;

// What a TLS context is built from.
struct TIdSSLOptions {
  // PEM files; empty for none.
  std::string RootCertFile;
  std::string CertFile;
  std::string KeyFile;
  // Every version selects the library's version-flexible method.
  TIdSSLVersion Method = sslvSSLv2;
  // Unassigned builds a client context.
  TIdSSLMode Mode = sslmUnassigned;
  TIdSSLVerifyModeSet VerifyMode = 0;
  // The longest chain accepted; 0 leaves the library's limit.
  int VerifyDepth = 0;
  // A directory of hashed CA certificates, trusted besides RootCertFile.
  std::string VerifyDirs;
  // Empty keeps the library's default list.
  std::string CipherList;
  // Check the server's chain and name (against the system's trust store, or against
  // RootCertFile and VerifyDirs alone when given). Switching it off hands whatever is sent
  // over the connection, credentials included, to anyone who can sit in the middle.
  bool VerifyServer = true;

  bool operator==(const TIdSSLOptions&) const = default;
};

}  // namespace td
