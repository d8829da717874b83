#pragma once

#include <string>

#include "tls/ssl_library.h"

namespace td {

// A certificate the library is checking; borrowed for the duration of one verify call.
class TIdX509 {
 public:
  TIdX509(const SslApi& api, X509Handle* certificate) : api_(api), certificate_(certificate) {}

  // One-line distinguished names ("/CN=example.org/O=...").
  std::string SubjectName() const;
  std::string IssuerName() const;

 private:
  std::string oneLine(X509NameHandle* name) const;

  const SslApi& api_;
  X509Handle* certificate_;
};

}  // namespace td
