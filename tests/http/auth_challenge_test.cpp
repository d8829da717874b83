#include "http/auth_challenge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace td {
namespace {

// Each challenge written as "scheme[ token68][ name=value]..." for a compact comparison.
std::string summary(const std::vector<TIdChallenge>& challenges) {
  std::string out;
  for (const TIdChallenge& challenge : challenges) {
    if (!out.empty()) out += " | ";
    out += challenge.scheme;
    if (!challenge.token68.empty()) out += " " + challenge.token68;
    for (const auto& [name, value] : challenge.params) out += " " + name + "=" + value;
  }
  return out;
}

TEST(AuthChallenge, ParsesSeveralChallengesPerLine) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"Basic realm=\"Keys\"", "Basic realm=Keys"},
      {"Negotiate", "Negotiate"},
      {"Negotiate, NTLM, Basic realm=\"a\"", "Negotiate | NTLM | Basic realm=a"},
      {"Basic realm=\"a, b\", Digest realm=\"x\", nonce=\"n\", qop=\"auth,auth-int\"",
       "Basic realm=a, b | Digest realm=x nonce=n qop=auth,auth-int"},
      // Escapes inside quotes, blanks around "=", names in any case.
      {"Digest REALM = \"say \\\"hi\\\" \\\\o/\" ,nonce=abc",
       "Digest REALM=say \"hi\" \\o/ nonce=abc"},
      // A token68, with and without padding, then another challenge.
      {"Negotiate YII+/x==, Basic realm=k", "Negotiate YII+/x== | Basic realm=k"},
      {"NTLM TlRMTVNTUAAB", "NTLM TlRMTVNTUAAB"},
      // Empty list elements and stray commas are allowed.
      {" , Basic realm=a,, ,Digest nonce=n,", "Basic realm=a | Digest nonce=n"},
      // An unclosed quote takes the rest; a malformed element is dropped, not misfiled.
      {"Digest realm=\"open", "Digest realm=open"},
      {"Digest realm=x y, nonce=n", "Digest realm=x nonce=n"},
      {"Digest nonce==n, realm=r", "Digest realm=r"},
      {"\"junk\", Basic realm=a", "Basic realm=a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(summary(ParseChallenges(c.value)), c.expected);
  }
}

TEST(AuthChallenge, JoinsLinesAndReadsBareParameterLists) {
  TIdHeaderList lines;
  lines.Add("Negotiate");
  lines.Add("Digest nonce=\"1\", algorithm=SHA-256, Digest nonce=\"2\"");
  const auto challenges = ParseChallenges(lines);
  EXPECT_EQ(summary(challenges), "Negotiate | Digest nonce=1 algorithm=SHA-256 | Digest nonce=2");
  EXPECT_EQ(challenges[1].Param("ALGORITHM"), "SHA-256");
  EXPECT_FALSE(challenges[2].HasParam("algorithm"));

  const auto params = ParseAuthParams("nextnonce=\"n2\", qop=auth, rspauth=\"ab\"");
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].first, "nextnonce");
  EXPECT_EQ(params[0].second, "n2");
}

}  // namespace
}  // namespace td
