/*
 * Holds the shared state of authentication schemes, the Basic scheme, and a process-wide registry
 * mapping scheme names to a class name, a factory and an optional strength function. The registry
 * is built on first use, holding Basic and Digest. RegisterAuthScheme and FindAuthScheme both hold
 * its mutex while they scan the entries.
 */
#include "http/authentication.h"

#include <mutex>
#include <vector>

#include "codec/base64.h"
#include "http/digest_authentication.h"
#include "net/protocol_text.h"

namespace td {
namespace {

std::unique_ptr<TIdAuthentication> makeBasic() {
  return std::make_unique<TIdBasicAuthentication>();
}

std::unique_ptr<TIdAuthentication> makeDigest() {
  return std::make_unique<TIdDigestAuthentication>();
}

// Starts with the schemes this system speaks; freed at program end.
struct Registry {
  Registry() {
    entries.emplace_back("Basic", std::make_unique<TIdAuthenticationClass>(
                                      TIdAuthenticationClass{"TIdBasicAuthentication", makeBasic}));
    entries.emplace_back(
        "Digest", std::make_unique<TIdAuthenticationClass>(TIdAuthenticationClass{
                      "TIdDigestAuthentication", makeDigest, &TIdDigestAuthentication::Strength}));
  }
  std::mutex lock;
  // Each class sits behind its own unique_ptr, so a pointer returned by FindAuthScheme still
  // points at it after later registrations grow the vector.
  std::vector<std::pair<std::string, std::unique_ptr<TIdAuthenticationClass>>> entries;
};

Registry& registry() {
  // A function-local static is built once, on the first call, even when several threads race to
  // call it.
  static Registry instance;
  return instance;
}

}  // namespace

TIdAuthentication::TIdAuthentication() = default;
TIdAuthentication::~TIdAuthentication() = default;

void TIdAuthentication::SetPassword(std::string_view password) {
  Settings.SetField("Password", password);
}

void TIdAuthentication::SetUsername(std::string_view username) {
  Settings.SetField("Username", username);
}

std::string TIdAuthentication::ChallengeLine(std::string_view scheme) const {
  if (!challenges_) return {};
  for (const std::string& line : challenges_->Lines()) {
    // A prefix match that keeps case, so a line starting with "basic" does not match "Basic".
    if (line.compare(0, scheme.size(), scheme) == 0) return line;
  }
  return {};
}

void TIdAuthentication::SetChallenges(const TIdHeaderList& challenges) {
  // The list is created on first use; later calls reuse it.
  if (!challenges_) challenges_ = std::make_unique<TIdHeaderList>();
  challenges_->Assign(challenges);
}

TIdAuthWhatsNext TIdBasicAuthentication::NextStep() {
  std::string line = ChallengeLine("Basic");
  SplitOff(line, " ");
  while (!line.empty()) {
    std::string piece = SplitOff(line, ", ");
    if (const std::size_t equals = piece.find('='); equals != std::string::npos) {
      piece.replace(equals, 1, Settings.Separator);
    }
    Settings.Add(std::move(piece));
  }
  const std::string realm = Settings.ValueOf("realm");
  // Drops the first and last characters of the realm value, so a value written with quotes, such
  // as "x" in quotes, becomes x. A value shorter than two characters gives an empty realm.
  Realm = realm.size() >= 2 ? realm.substr(1, realm.size() - 2) : std::string();
  // Only step 0 counts an attempt. It asks the program for credentials while no user name is set,
  // and step 1 gives up.
  switch (StepIndex) {
    case 0:
      ++Attempts;
      return Username().empty() ? awAskProgram : awDoRequest;
    case 1:
      return awFail;
    default:
      return awDoRequest;
  }
}

void TIdBasicAuthentication::Reset() {
  TIdAuthentication::Reset();
  StepIndex = 0;
}

std::string TIdBasicAuthentication::AuthorizationValue() {
  // Unbroken base64 with "=" padding, written straight after the scheme: every call sends it.
  const std::string credentials = Username() + ":" + Password();
  constexpr std::string_view kScheme = "Basic ";
  // The buffer is sized for the scheme plus the encoded length, and the encoder writes straight
  // into it after the scheme. For example, "a:b" is 3 bytes, one base64 group of 4 characters, so
  // the value is 10 characters long.
  std::string value(kScheme.size() + MimeEncodedSizeNoCRLF(credentials.size()), '\0');
  kScheme.copy(value.data(), kScheme.size());
  MimeEncodeNoCRLF(credentials.data(), credentials.size(), value.data() + kScheme.size());
  return value;
}

void RegisterAuthScheme(std::string_view name, TIdAuthenticationClass authClass) {
  Registry& entries = registry();
  std::lock_guard guard(entries.lock);
  // Every entry is checked under the lock before the add, so two threads cannot both register the
  // same name.
  for (const auto& [registered, existing] : entries.entries) {
    if (TextIsSame(registered, name)) {
      throw EIdAlreadyRegisteredAuthenticationMethod(
          "This authentication method is already registered with class name " +
          existing->className + ".");
    }
  }
  entries.entries.emplace_back(std::string(name),
                               std::make_unique<TIdAuthenticationClass>(std::move(authClass)));
}

const TIdAuthenticationClass* FindAuthScheme(std::string_view name) {
  Registry& entries = registry();
  std::lock_guard guard(entries.lock);
  for (const auto& [registered, authClass] : entries.entries) {
    if (TextIsSame(registered, name)) return authClass.get();
  }
  return nullptr;
}

}  // namespace td
