#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/auth_challenge.h"
#include "http/authentication.h"

namespace td {

// Digest access authentication with SHA-256 or MD5, plain or "-sess", qop "auth" or none.
// The password never crosses the wire: each request carries a hash over the server's nonce,
// a client nonce, a count and the request line.
class TIdDigestAuthentication : public TIdAuthentication {
 public:
  // awDoRequest for a usable challenge; awFail when the server refuses an answer it has
  // already had (a wrong password), unless it only calls the nonce stale, which is forgiven
  // once.
  TIdAuthWhatsNext NextStep() override;
  int StepCount() const override { return 1; }
  void Reset() override;
  // Empty until a challenge has been taken; each value counts one more use of the nonce.
  std::string AuthorizationValue() override;
  bool KeepsConnection() const override { return false; }
  const char* ClassName() const override { return "TIdDigestAuthentication"; }
  bool NeedsChallenge() const override { return true; }
  void SetTarget(std::string_view method, std::string_view uri) override;
  void NoteAccepted(std::string_view authenticationInfo) override;

  // Whether a challenge names an algorithm and protection this scheme can answer; the higher,
  // the stronger, and always above Basic's 1; 0 when it cannot.
  static int Strength(const TIdChallenge& challenge);

  std::string Realm;
  std::string Algorithm;

 protected:
  // A fresh client nonce from the system's random source.
  virtual std::string NewClientNonce();

 private:
  std::string hash(std::string_view text) const;

  std::string nonce_;
  std::string opaque_;
  bool qopAuth_ = false;
  std::string clientNonce_;
  std::uint32_t nonceCount_ = 0;
  std::string method_;
  std::string uri_;
  // A value went out for the current nonce, so a plain refusal means wrong credentials.
  bool answered_ = false;
  bool staleForgiven_ = false;
};

}  // namespace td
