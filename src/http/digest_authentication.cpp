/*
 * Answers HTTP Digest challenges. NextStep picks the strongest usable challenge and stores its
 * realm, algorithm, nonce and opaque value along with a fresh client nonce. AuthorizationValue
 * then hashes the credentials with the method and URI from SetTarget into one header value per
 * request, counting each use of the nonce. answered_ and staleForgiven_ tell a wrong password
 * apart from a stale nonce, and NoteAccepted adopts a server's next nonce.
 */
#include "http/digest_authentication.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "codec/message_digest.h"
#include "codec/sha256.h"
#include "net/protocol_text.h"

namespace td {
namespace {

struct AlgorithmRank {
  const char* name;
  int strength;
};

// Strongest first: a server that offers several challenges gets the best one answered.
constexpr AlgorithmRank kAlgorithms[] = {
    {"SHA-256", 5}, {"SHA-256-sess", 4}, {"MD5", 3}, {"MD5-sess", 2}};

bool endsWithSess(std::string_view algorithm) {
  // The "> 5" test keeps a bare "-sess" from counting.
  return algorithm.size() > 5 && TextIsSame(algorithm.substr(algorithm.size() - 5), "-sess");
}

// Each byte becomes two lower-case hex digits, high half first, so 0xAB becomes "ab".
std::string hexOf(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

bool offersQopAuth(const TIdChallenge& challenge) {
  std::string list = challenge.Param("qop");
  while (!list.empty()) {
    // Items are trimmed and compared whole, so "auth-int, auth" matches but "auth-int" alone does
    // not.
    if (TextIsSame(TrimText(SplitOff(list, ",")), "auth")) return true;
  }
  return false;
}

// A quoted-string with its quote and backslash escaped.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The extended form of a parameter value: UTF-8, percent-encoded outside the attr-chars.
std::string extendedValue(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "UTF-8''";
  for (char c : text) {
    // Example: a space becomes "%20", and each byte of a multibyte UTF-8 letter is encoded
    // separately.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') ||
                       std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace

int TIdDigestAuthentication::Strength(const TIdChallenge& challenge) {
  // A challenge without an algorithm counts as MD5. Nonce, qop "auth" and "SHA-256" rank 5, while
  // "MD5-sess" without qop, an unknown algorithm, or qop "auth-int" alone rank 0.
  if (!TextIsSame(challenge.scheme, "Digest") || challenge.Param("nonce").empty()) return 0;
  // Without qop the server speaks the old form; with it, only "auth" is answered here.
  if (challenge.HasParam("qop") && !offersQopAuth(challenge)) return 0;
  const std::string algorithm =
      challenge.HasParam("algorithm") ? challenge.Param("algorithm") : std::string("MD5");
  // The session forms hash the client nonce in, which only the qop form sends.
  if (endsWithSess(algorithm) && !challenge.HasParam("qop")) return 0;
  for (const AlgorithmRank& rank : kAlgorithms) {
    if (TextIsSame(algorithm, rank.name)) return rank.strength;
  }
  return 0;
}

TIdAuthWhatsNext TIdDigestAuthentication::NextStep() {
  const TIdChallenge* best = nullptr;
  int bestStrength = 0;
  std::vector<TIdChallenge> offered;
  if (Challenges() != nullptr) offered = ParseChallenges(*Challenges());
  for (const TIdChallenge& challenge : offered) {
    // The strict ">" keeps the first of equally strong challenges. best points into offered, which
    // lives until the return.
    if (const int strength = Strength(challenge); strength > bestStrength) {
      best = &challenge;
      bestStrength = strength;
    }
  }
  if (best == nullptr) return awFail;
  // Attempts is counted even when the username is missing.
  ++Attempts;
  if (Username().empty()) return awAskProgram;
  if (answered_) {
    // A new challenge after an answer fails unless it says stale=true and no stale nonce has been
    // forgiven since the last acceptance.
    if (!TextIsSame(best->Param("stale"), "true") || staleForgiven_) return awFail;
    staleForgiven_ = true;
  }
  Realm = best->Param("realm");
  Algorithm = best->HasParam("algorithm") ? best->Param("algorithm") : std::string("MD5");
  nonce_ = best->Param("nonce");
  opaque_ = best->Param("opaque");
  qopAuth_ = best->HasParam("qop");
  clientNonce_ = NewClientNonce();
  nonceCount_ = 0;
  answered_ = false;
  return awDoRequest;
}

void TIdDigestAuthentication::Reset() {
  TIdAuthentication::Reset();
  StepIndex = 0;
  nonce_.clear();
  answered_ = false;
  staleForgiven_ = false;
}

void TIdDigestAuthentication::SetTarget(std::string_view method, std::string_view uri) {
  method_ = method;
  uri_ = uri;
}

void TIdDigestAuthentication::NoteAccepted(std::string_view authenticationInfo) {
  staleForgiven_ = false;
  for (const auto& [name, value] : ParseAuthParams(authenticationInfo)) {
    if (TextIsSame(name, "nextnonce") && !value.empty() && value != nonce_) {
      nonce_ = value;
      clientNonce_ = NewClientNonce();
      nonceCount_ = 0;
      answered_ = false;
    }
  }
}

std::string TIdDigestAuthentication::hash(std::string_view text) const {
  // Comparing the first seven characters covers both SHA-256 forms; every other name hashes with
  // MD5.
  if (TextIsSame(Algorithm.substr(0, 7), "SHA-256")) {
    const Digest256 digest = TIdHashSHA256::Of(text);
    return hexOf(digest.data(), digest.size());
  }
  TIdHashMessageDigest5 md5;
  const Digest128 words = md5.ComputeDigest(text);
  unsigned char bytes[16];
  for (std::size_t i = 0; i < 16; ++i) {
    // The digest words unpack low byte first, so a word of 0x04030201 yields the bytes 01 02 03
    // 04.
    bytes[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
  }
  return hexOf(bytes, sizeof bytes);
}

std::string TIdDigestAuthentication::AuthorizationValue() {
  if (nonce_.empty()) return {};
  // Counting before formatting makes the first nc "00000001"; nine chars hold the eight hex digits
  // and the terminator.
  ++nonceCount_;
  char count[9];
  std::snprintf(count, sizeof count, "%08x", static_cast<unsigned>(nonceCount_));
  const std::string user = Username();
  std::string secret = hash(user + ":" + Realm + ":" + Password());
  // The "-sess" forms rehash the first hash with both nonces.
  if (endsWithSess(Algorithm)) secret = hash(secret + ":" + nonce_ + ":" + clientNonce_);
  const std::string request = hash(method_ + ":" + uri_);
  const std::string response =
      qopAuth_ ? hash(secret + ":" + nonce_ + ":" + count + ":" + clientNonce_ + ":auth:" + request)
               : hash(secret + ":" + nonce_ + ":" + request);
  answered_ = true;

  std::string value = "Digest ";
  // A user name with any byte at or above 0x80 goes in the extended username* form instead of a
  // quoted string.
  value += isAscii(user) ? "username=" + quote(user) : "username*=" + extendedValue(user);
  value += ", realm=" + quote(Realm);
  value += ", uri=" + quote(uri_);
  value += ", algorithm=" + Algorithm;
  value += ", nonce=" + quote(nonce_);
  if (qopAuth_) {
    value += ", nc=";
    value += count;
    value += ", cnonce=" + quote(clientNonce_);
    value += ", qop=auth";
  }
  value += ", response=" + quote(response);
  if (!opaque_.empty()) value += ", opaque=" + quote(opaque_);
  return value;
}

std::string TIdDigestAuthentication::NewClientNonce() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may fill fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupt retries, and any other failure throws.
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EIdException("The system's random source failed for a Digest client nonce");
    }
    filled += static_cast<std::size_t>(got);
  }
  return hexOf(bytes, sizeof bytes);
}

}  // namespace td
