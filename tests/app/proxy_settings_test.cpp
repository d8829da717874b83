#include "app/proxy_settings.h"

#include <gtest/gtest.h>

#include "net/host_name.h"

namespace td {
namespace {

TEST(ProxyControlStates, CredentialsFollowBothTicks) {
  const struct {
    bool useProxy, useAuthorization;
    ProxyControlStates expected;
  } cases[] = {
      {false, false, {false, false, false}},
      {false, true, {false, false, false}},  // the tick stays, the edits go grey
      {true, false, {true, true, false}},
      {true, true, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.useProxy << c.useAuthorization);
    const ProxyControlStates states = proxyControlStates(c.useProxy, c.useAuthorization);
    EXPECT_EQ(states.nameAndPort, c.expected.nameAndPort);
    EXPECT_EQ(states.authorization, c.expected.authorization);
    EXPECT_EQ(states.credentials, c.expected.credentials);
  }
}

TEST(ProxyPort, ParsesDecimalPortsOnly) {
  EXPECT_EQ(parseProxyPort("3128"), 3128);
  EXPECT_EQ(parseProxyPort(" 8080 "), 8080);
  EXPECT_EQ(parseProxyPort("0"), 0);
  EXPECT_EQ(parseProxyPort("65535"), 65535);
  for (const char* text : {"", " ", "65536", "99999999999", "-1", "80a", "0x50", "8 0"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parseProxyPort(QString::fromLatin1(text)), EProxyPortError);
  }
}

void setProxy(TRPCClient& client) {
  client.setProxyName("old.example");
  client.setProxyPort(1080);
  client.setProxyBasicAuthEnabled(true);
  client.setProxyBasicAuthUserName("olduser");
  client.setProxyBasicAuthPassword("oldpass");
}

TEST(ApplyProxySettings, WritesOnlyWhatTheTicksAllow) {
  TRPCClient client;
  setProxy(client);
  // Credentials go out as UTF-8; a name in Unicode in its ASCII form.
  applyProxySettings({true, "proxy.example", "3128", true, "J\u00fcrgen", "s\u20accret"}, client);
  EXPECT_EQ(client.getProxyName(), "proxy.example");
  EXPECT_EQ(client.getProxyPort(), 3128);
  EXPECT_TRUE(client.getProxyBasicAuthEnabled());
  EXPECT_EQ(client.getProxyBasicAuthUserName(), "J\xC3\xBCrgen");
  EXPECT_EQ(client.getProxyBasicAuthPassword(),
            "s\xE2\x82\xAC"
            "cret");
  applyProxySettings({true, "schl\u00fcssel.example", "3128", false, "", ""}, client);
  EXPECT_EQ(client.getProxyName(), "xn--schlssel-95a.example");
  // A name with no ASCII form is refused before anything is written.
  EXPECT_THROW(applyProxySettings({true, "\u2603.example", "1", false, "", ""}, client),
               EIdHostName);
  EXPECT_EQ(client.getProxyName(), "xn--schlssel-95a.example");

  // Authorization ticked without a proxy sends no credentials; text in the edits is ignored.
  applyProxySettings({false, "proxy.example", "3128", true, "anna", "pw"}, client);
  EXPECT_EQ(client.getProxyName(), "");
  EXPECT_EQ(client.getProxyPort(), 0);
  EXPECT_FALSE(client.getProxyBasicAuthEnabled());
  EXPECT_EQ(client.getProxyBasicAuthUserName(), "");
  EXPECT_EQ(client.getProxyBasicAuthPassword(), "");

  applyProxySettings({true, "proxy.example", "8080", false, "anna", "pw"}, client);
  EXPECT_EQ(client.getProxyPort(), 8080);
  EXPECT_FALSE(client.getProxyBasicAuthEnabled());
  EXPECT_EQ(client.getProxyBasicAuthUserName(), "");
}

TEST(ApplyProxySettings, BadPortChangesNothing) {
  for (const char* port : {"", "abc", "70000", "-5"}) {
    SCOPED_TRACE(port);
    TRPCClient client;
    setProxy(client);
    EXPECT_THROW(applyProxySettings({true, "new.example", port, true, "u", "p"}, client),
                 EProxyPortError);
    EXPECT_EQ(client.getProxyName(), "old.example");
    EXPECT_EQ(client.getProxyPort(), 1080);
    EXPECT_TRUE(client.getProxyBasicAuthEnabled());
    EXPECT_EQ(client.getProxyBasicAuthUserName(), "olduser");
    EXPECT_EQ(client.getProxyBasicAuthPassword(), "oldpass");
  }
}

}  // namespace
}  // namespace td
