#include "tls/x509.h"

namespace td {
namespace {

// Long enough for any name a certificate of a web server carries.
constexpr int kNameBufferSize = 1024;

}  // namespace

std::string TIdX509::SubjectName() const {
  return certificate_ == nullptr ? std::string()
                                 : oneLine(api_.X509_get_subject_name(certificate_));
}

std::string TIdX509::IssuerName() const {
  return certificate_ == nullptr ? std::string() : oneLine(api_.X509_get_issuer_name(certificate_));
}

std::string TIdX509::oneLine(X509NameHandle* name) const {
  if (name == nullptr) return {};
  char buffer[kNameBufferSize] = {};
  const char* text = api_.X509_NAME_oneline(name, buffer, sizeof buffer);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace td
