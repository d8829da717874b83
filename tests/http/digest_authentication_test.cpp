/*
 * Tests the Digest authenticator end to end: choosing a challenge, building the Authorization
 * value, and following the server's later replies. FixedNonceDigest replaces the random client
 * nonce with a field the test sets, so response hashes can be compared with fixed values. The
 * helpers challenge and offer build WWW-Authenticate lines and hand them to the authenticator.
 * Advance must run after the challenges are offered and before AuthorizationValue. NoteAccepted
 * then feeds the server's Authentication-Info back in, which moves the nonce count forward or
 * starts a new nonce.
 */
#include "http/digest_authentication.h"

#include <gtest/gtest.h>

#include <string>

namespace td {
namespace {

// Client nonces from a fixed list, so the values can be compared with published ones.
class FixedNonceDigest : public TIdDigestAuthentication {
 public:
  // Returned for every client nonce; a test may change it to see a new nonce taken up after
  // nextnonce.
  std::string next = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";

 protected:
  std::string NewClientNonce() override { return next; }
};

constexpr const char* kNonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
constexpr const char* kOpaque = "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS";

// The challenge offers both auth and auth-int. The realm, nonce and opaque values are quoted.
// Extra text such as a stale flag is appended after opaque.
std::string challenge(const std::string& algorithm, const std::string& extra = "") {
  return "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=" + algorithm +
         ", nonce=\"" + kNonce + "\", opaque=\"" + kOpaque + "\"" + extra;
}

// Each string becomes one WWW-Authenticate line, so one string can still carry several challenges.
void offer(TIdAuthentication& digest, std::initializer_list<std::string> lines) {
  TIdHeaderList challenges;
  for (const std::string& line : lines) challenges.Add(line);
  digest.SetChallenges(challenges);
}

TEST(DigestAuthentication, PublishedWorkedExamples) {
  struct Case {
    const char* algorithm;
    const char* response;
  };
  const Case cases[] = {
      {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
      {"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    FixedNonceDigest digest;
    digest.SetUsername("Mufasa");
    digest.SetPassword("Circle of Life");
    offer(digest, {challenge(c.algorithm)});
    // Advance has to pick a challenge before a value can be built. SetTarget then supplies the
    // method and URI that go into the hash.
    ASSERT_EQ(digest.Advance(), awDoRequest);
    digest.SetTarget("GET", "/dir/index.html");
    // Of the offered qop values "auth" is chosen, and the first use of a nonce is counted as
    // nc=00000001.
    EXPECT_EQ(digest.AuthorizationValue(),
              std::string("Digest username=\"Mufasa\", realm=\"http-auth@example.org\", "
                          "uri=\"/dir/index.html\", algorithm=") +
                  c.algorithm + ", nonce=\"" + kNonce +
                  "\", nc=00000001, cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\", "
                  "qop=auth, response=\"" +
                  c.response + "\", opaque=\"" + kOpaque + "\"");
  }
}

TEST(DigestAuthentication, ChoosesTheStrongestChallengeItCanAnswer) {
  struct Case {
    std::initializer_list<std::string> lines;
    const char* algorithm;  // nullptr: no answer
  };
  const Case cases[] = {
      {{challenge("MD5"), challenge("SHA-256")}, "SHA-256"},
      {{"Basic realm=\"x\", " + challenge("MD5-sess") + ", " + challenge("SHA-256-sess")},
       "SHA-256-sess"},
      // No algorithm means MD5; no qop is the older form, still answered.
      {{"Digest realm=\"r\", nonce=\"n\""}, "MD5"},
      {{"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256"}, nullptr},
      {{"Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess"}, nullptr},
      {{"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\""}, nullptr},
      {{"Digest realm=\"r\""}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm ? c.algorithm : "none");
    TIdDigestAuthentication digest;
    digest.SetUsername("u");
    offer(digest, c.lines);
    if (c.algorithm == nullptr) {
      // With no challenge it can answer (an unknown algorithm, a qop offering only auth-int, or no
      // nonce), Advance gives up.
      EXPECT_EQ(digest.Advance(), awFail);
    } else {
      EXPECT_EQ(digest.Advance(), awDoRequest);
      EXPECT_EQ(digest.Algorithm, c.algorithm);
    }
  }
}

TEST(DigestAuthentication, StaleOnceNextNonceAndTheCountPerNonce) {
  FixedNonceDigest digest;
  digest.SetUsername("Mufasa");
  digest.SetPassword("Circle of Life");
  digest.SetTarget("POST", "/RPC2");
  offer(digest, {challenge("SHA-256")});
  ASSERT_EQ(digest.Advance(), awDoRequest);
  EXPECT_NE(digest.AuthorizationValue().find("nc=00000001"), std::string::npos);
  // An accepted reply with no new nonce keeps the nonce, so the next value counts 00000002.
  digest.NoteAccepted("");
  EXPECT_NE(digest.AuthorizationValue().find("nc=00000002"), std::string::npos);

  // A new nonce from the server starts the count again with a new client nonce.
  digest.next = "second";
  // A nextnonce resets the count to 1 and asks for a fresh client nonce, here "second".
  digest.NoteAccepted("qop=auth, nextnonce=\"fresh\", rspauth=\"x\"");
  const std::string afterNext = digest.AuthorizationValue();
  EXPECT_NE(afterNext.find("nonce=\"fresh\", nc=00000001, cnonce=\"second\""), std::string::npos);

  // Refused as stale: answered once more with the new nonce; a second stale ends it.
  offer(digest, {challenge("SHA-256", ", stale=true")});
  // The stale flag is read without regard to case; the first stale refusal gets one more answer
  // with a count that starts again.
  EXPECT_EQ(digest.Advance(), awDoRequest);
  EXPECT_NE(digest.AuthorizationValue().find("nc=00000001"), std::string::npos);
  offer(digest, {challenge("SHA-256", ", stale=TRUE")});
  EXPECT_EQ(digest.Advance(), awFail);

  // Refused without stale after an answer: the password is wrong.
  FixedNonceDigest wrong;
  wrong.SetUsername("Mufasa");
  offer(wrong, {challenge("MD5")});
  ASSERT_EQ(wrong.Advance(), awDoRequest);
  // Building the value marks the challenge as answered, so the next refusal without stale means
  // failure.
  wrong.AuthorizationValue();
  EXPECT_EQ(wrong.Advance(), awFail);
}

TEST(DigestAuthentication, UserNamesOutsideAsciiAndQuotesAreSentIntact) {
  TIdDigestAuthentication digest;
  // The bytes are the UTF-8 encoding of non-ASCII letters, which forces the username* form.
  digest.SetUsername("J\xC3\xA4s\xC3\xB8n Doe");
  offer(digest, {challenge("SHA-256")});
  ASSERT_EQ(digest.Advance(), awDoRequest);
  // rfind with position 0 returns 0 only when the string starts with the expected prefix. The
  // space is sent as %20.
  EXPECT_EQ(digest.AuthorizationValue().rfind("Digest username*=UTF-8''J%C3%A4s%C3%B8n%20Doe, ", 0),
            0u);

  // Quotes and backslashes are each escaped with a backslash inside the quoted name.
  digest.SetUsername("say \"hi\"\\");
  EXPECT_EQ(digest.AuthorizationValue().rfind("Digest username=\"say \\\"hi\\\"\\\\\", ", 0), 0u);

  // Client nonces come from the system's random source: 128 bits, never the same twice.
  const auto cnonceOf = [](const std::string& line) {
    TIdDigestAuthentication fresh;
    fresh.SetUsername("u");
    offer(fresh, {line});
    fresh.Advance();
    const std::string value = fresh.AuthorizationValue();
    // 8 is the length of cnonce=" so that at points at the first character of the value.
    const std::size_t at = value.find("cnonce=\"") + 8;
    return value.substr(at, value.find('"', at) - at);
  };
  const std::string first = cnonceOf(challenge("MD5"));
  // 32 characters hold 128 bits at four bits per hex digit.
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first, cnonceOf(challenge("MD5")));
}

}  // namespace
}  // namespace td
