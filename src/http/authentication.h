#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/header_list.h"
#include "net/transport_exception.h"

namespace td {

enum TIdAuthWhatsNext { awAskProgram, awDoRequest, awFail };

// Produces the value of an Authorization or Proxy-Authorization header and decides, challenge
// by challenge, whether a request should be repeated with credentials.
class TIdAuthentication {
 public:
  TIdAuthentication();
  virtual ~TIdAuthentication();
  TIdAuthentication(const TIdAuthentication&) = delete;
  TIdAuthentication& operator=(const TIdAuthentication&) = delete;

  virtual TIdAuthWhatsNext NextStep() = 0;
  virtual int StepCount() const { return 0; }
  virtual void SetPassword(std::string_view password);
  virtual void SetUsername(std::string_view username);
  virtual void Reset() { Attempts = 0; }
  virtual std::string AuthorizationValue() = 0;
  virtual bool KeepsConnection() const = 0;
  // Whether the value can only be made from the server's challenge (so credentials given up
  // front are no answer until the server has spoken).
  virtual bool NeedsChallenge() const { return false; }
  // The method and request target of the request about to be sent, for schemes that sign it.
  virtual void SetTarget(std::string_view /*method*/, std::string_view /*uri*/) {}
  // A reply that was not a challenge, with its Authentication-Info (or Proxy-) value.
  virtual void NoteAccepted(std::string_view /*authenticationInfo*/) {}

  TIdAuthWhatsNext Advance() { return NextStep(); }
  std::string Username() const { return Settings.ValueOf("username"); }
  std::string Password() const { return Settings.ValueOf("password"); }
  // The first challenge line that starts with the scheme name (case-sensitive); empty when
  // there is none.
  std::string ChallengeLine(std::string_view scheme) const;
  void SetChallenges(const TIdHeaderList& challenges);
  const TIdHeaderList* Challenges() const { return challenges_.get(); }
  // The name the scheme registers under, for messages.
  virtual const char* ClassName() const = 0;

  int Attempts = 0;
  int StepIndex = 0;
  TIdHeaderList Settings;

 private:
  std::unique_ptr<TIdHeaderList> challenges_;
};

class TIdBasicAuthentication : public TIdAuthentication {
 public:
  TIdAuthWhatsNext NextStep() override;
  int StepCount() const override { return 1; }
  void Reset() override;
  // "Basic " and the unbroken base64 of user name, ":" and password.
  std::string AuthorizationValue() override;
  bool KeepsConnection() const override { return false; }
  const char* ClassName() const override { return "TIdBasicAuthentication"; }

  std::string Realm;
};

struct TIdChallenge;

// A scheme in the registry: its class name and how to make one; strength ranks a challenge
// of the scheme against others offered with it (0: this scheme cannot answer it; no function:
// 1).
struct TIdAuthenticationClass {
  std::string className;
  std::function<std::unique_ptr<TIdAuthentication>()> create;
  int (*strength)(const TIdChallenge&) = nullptr;
};

class EIdAlreadyRegisteredAuthenticationMethod : public EIdException {
 public:
  using EIdException::EIdException;
};

// The process-wide registry of schemes by name (names compare without regard to case); it
// starts with "Basic" and "Digest". Raises EIdAlreadyRegisteredAuthenticationMethod for a name that
// is there already.
void RegisterAuthScheme(std::string_view name, TIdAuthenticationClass authClass);
// Null when no scheme of that name is registered.
const TIdAuthenticationClass* FindAuthScheme(std::string_view name);

}  // namespace td
