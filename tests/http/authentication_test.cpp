/*
 * Exercises the Basic authenticator and the scheme registry. Advance reads the WWW-Authenticate
 * lines that SetChallenges supplied, records the realm and attempt count, and returns the next
 * step. Reset clears that per-exchange state. Scheme lookup and registration compare names without
 * regard to case.
 */
#include "http/authentication.h"

#include <gtest/gtest.h>

#include "codec/base64.h"

namespace td {
namespace {

TEST(Authentication, BasicValue) {
  struct Case {
    const char* user;
    const char* password;
    const char* credentials;
  };
  const Case cases[] = {
      {"alice", "s3cret", "alice:s3cret"}, {"alice", "", "alice:"}, {"", "", ":"}};
  for (const auto& c : cases) {
    TIdBasicAuthentication basic;
    basic.SetUsername(c.user);
    basic.SetPassword(c.password);
    // The header value is "Basic " followed by base64 of "user:password". An empty password still
    // keeps the colon, and two empty fields give ":".
    EXPECT_EQ(basic.AuthorizationValue(), "Basic " + MimeEncodeStringNoCRLF(c.credentials));
  }
}

TEST(Authentication, ChallengesGiveRealmAndNextStep) {
  TIdBasicAuthentication basic;
  TIdHeaderList challenges;
  challenges.Add("Negotiate");
  challenges.Add("Basic realm=\"Keys\", charset=\"UTF-8\"");
  basic.SetChallenges(challenges);
  // The realm is recorded and the attempt is counted even though the step asks for a user name.
  EXPECT_EQ(basic.Advance(), awAskProgram);  // no user name yet
  EXPECT_EQ(basic.Realm, "Keys");
  EXPECT_EQ(basic.Attempts, 1);
  basic.SetUsername("u");
  EXPECT_EQ(basic.Advance(), awDoRequest);
  basic.Reset();
  EXPECT_EQ(basic.Attempts, 0);

  // This replaces only the second challenge line, so the Negotiate line stays first.
  challenges.Put(1, "Basic realm=Keys");
  TIdBasicAuthentication unquoted;
  unquoted.SetChallenges(challenges);
  unquoted.Advance();
  EXPECT_EQ(unquoted.Realm, "ey");
}

TEST(Authentication, RegistryFindsBasicAndRefusesDuplicates) {
  ASSERT_NE(FindAuthScheme("basic"), nullptr);
  EXPECT_EQ(FindAuthScheme("NTLM"), nullptr);
  try {
    // "BASIC" collides with the built-in "basic", and the error names the class already registered
    // under that name.
    RegisterAuthScheme("BASIC",
                       {"Other", [] { return std::make_unique<TIdBasicAuthentication>(); }});
    // This line is reached only if registration did not throw.
    FAIL();
  } catch (const EIdAlreadyRegisteredAuthenticationMethod& error) {
    EXPECT_STREQ(error.what(),
                 "This authentication method is already registered with class name "
                 "TIdBasicAuthentication.");
  }
}

}  // namespace
}  // namespace td
