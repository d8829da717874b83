#include "app/system_proxy.h"

#include <gtest/gtest.h>

namespace td {
namespace {

TEST(SystemProxy, FirstUsableHttpProxyAndItsSource) {
  using M = DesktopProxyMode;
  const struct {
    std::vector<std::string> proxies;
    M mode;
    bool environment;
    const char* host;
    int port;
    const char* line;
  } cases[] = {
      {{"direct://"}, M::Unknown, false, "", 0, "No proxy: direct connection"},
      {{"http://10.0.0.5:3128"},
       M::Manual,
       true,
       "10.0.0.5",
       3128,
       "System proxy 10.0.0.5:3128, from the desktop settings"},
      {{"http://10.0.0.5:3128"},
       M::Unknown,
       true,
       "10.0.0.5",
       3128,
       "System proxy 10.0.0.5:3128, from the environment"},
      {{"http://10.0.0.5:3128"},
       M::None,
       true,
       "10.0.0.5",
       3128,
       "System proxy 10.0.0.5:3128, from the environment"},
      // Entries this program cannot use are passed over.
      {{"socks5://10.1.1.1:1080", "http://:80", "http://10.9.9.9:8080", "direct://"},
       M::Automatic,
       false,
       "10.9.9.9",
       8080,
       "System proxy 10.9.9.9:8080, from the automatic configuration (PAC)"},
      // A PAC file that prefers a direct connection gets one.
      {{"direct://", "http://10.9.9.9:8080"},
       M::Automatic,
       false,
       "",
       0,
       "No proxy: direct connection"},
      {{"http://[::1]:3128/"},
       M::Manual,
       false,
       "::1",
       3128,
       "System proxy [::1]:3128, from the desktop settings"},
      {{"http://proxy.example"},
       M::Manual,
       false,
       "proxy.example",
       80,
       "System proxy proxy.example:80, from the desktop settings"},
      {{}, M::Unknown, false, "", 0, "No proxy: direct connection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const SystemProxy proxy = chooseSystemProxy({true, c.proxies, c.mode, c.environment});
    EXPECT_EQ(proxy.host, c.host);
    EXPECT_EQ(proxy.port, c.port);
    EXPECT_EQ(systemProxyLine(proxy).toStdString(), c.line);
  }
}

TEST(SystemProxy, CredentialsInTheProxyUrlArePercentDecoded) {
  const SystemProxy proxy = chooseSystemProxy({true,
                                               {"http://anna%40corp:p%3Aw%20rd@proxy.example:8080"},
                                               DesktopProxyMode::Unknown,
                                               true});
  EXPECT_EQ(proxy.host, "proxy.example");
  EXPECT_EQ(proxy.userName, "anna@corp");
  EXPECT_EQ(proxy.password, "p:w rd");

  TRPCClient client;
  applySystemProxy(proxy, client);
  EXPECT_TRUE(client.getProxyBasicAuthEnabled());
  EXPECT_EQ(client.getProxyBasicAuthPassword(), "p:w rd");
  // A later direct answer takes everything away again.
  applySystemProxy(SystemProxy{}, client);
  EXPECT_EQ(client.getProxyName(), "");
  EXPECT_EQ(client.getProxyPort(), 0);
  EXPECT_FALSE(client.getProxyBasicAuthEnabled());
  EXPECT_EQ(client.getProxyBasicAuthUserName(), "");
}

TEST(SystemProxy, FailedAutomaticConfigurationGoesDirectAndIsReportedOnce) {
  const SystemProxy failed = chooseSystemProxy({false, {}, DesktopProxyMode::Automatic, false});
  EXPECT_TRUE(failed.direct());
  EXPECT_EQ(failed.source, ProxySource::AutomaticFailed);
  EXPECT_EQ(systemProxyLine(failed).toStdString(),
            "No proxy: direct connection\n(the automatic configuration (PAC) could not be run)");

  SystemProxyState state;
  EXPECT_FALSE(state.lookedUp());
  EXPECT_TRUE(state.update(failed).has_value());
  EXPECT_FALSE(state.update(failed).has_value());
  EXPECT_FALSE(state.update(SystemProxy{}).has_value());
  EXPECT_FALSE(state.update(failed).has_value());
  EXPECT_EQ(state.current().source, ProxySource::AutomaticFailed);
}

TEST(SystemProxy, TheServiceUrlAskedAbout) {
  TRPCClient client;
  client.setHostName("::1");
  client.setHostPort(8443);
  client.setSSLEnabled(true);
  client.setEndPoint("/tdkeys/xmlserver.php");
  EXPECT_EQ(serviceUrlOf(client), "https://[::1]:8443/tdkeys/xmlserver.php");
}

}  // namespace
}  // namespace td
