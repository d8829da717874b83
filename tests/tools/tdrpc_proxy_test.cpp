// tdrpc and the proxy variables: which proxy a call takes, and real calls through squid with
// Digest authentication that only the environment points at.
#include "tdrpc/tdrpc_proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "support/child_process.h"
#include "support/environment_table.h"
#include "support/held_port.h"
#include "support/loopback_server.h"
#include "support/tls_peer.h"
#include "tdrpc/tdrpc_arguments.h"
#include "tdrpc_run.h"

namespace td::tdrpc {
namespace {

// The tdrpc runs of this test program inherit its environment; a proxy set on the machine
// that runs the tests must not take their loopback calls elsewhere, nor win over the
// variables a test hands in (the first of two equal names counts).
const bool kProxyVariablesCleared = [] {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY", "TDRPC_PROXY_PASSWORD"}) {
    ::unsetenv(name);
  }
  return true;
}();

constexpr const char* kUser = "T4k8Pwmre27gNbz6";
constexpr const char* kAccessCode = "s/m37kd&8q2wz-4<t9bx";

using test::environmentTable;

TEST(TdrpcProxyChoice, OptionsBeforeVariables) {
  const ServiceUrl https = parseServiceUrl("https://keys.example/");
  const auto environment = environmentTable(
      {{"https_proxy", "http://u:p@env.example:3128"}, {"no_proxy", "other.example"}});
  const struct {
    std::optional<std::string> proxy;
    std::optional<std::string> noProxy;
    const char* host;  // empty: direct
    const char* source;
    const char* bypassedBy;
  } cases[] = {
      {{}, {}, "env.example", "https_proxy", ""},
      {"typed.example:8080", {}, "typed.example", "--proxy", ""},
      {"", {}, "", "", ""},
      {{}, "*", "", "", "--noproxy"},
      {{}, ".example", "", "", "--noproxy"},
      {"typed.example:8080", "keys.example", "", "", "--noproxy"},
      {"typed.example:8080", "other.example", "typed.example", "--proxy", ""},
      // --noproxy takes the place of no_proxy; --proxy ignores every variable.
      {{}, "", "env.example", "https_proxy", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy.value_or("(no --proxy)") + " " + c.noProxy.value_or("(no --noproxy)"));
    const ProxyChoice choice = chooseProxy(environment, https, c.proxy, c.noProxy);
    EXPECT_EQ(choice.host, c.host);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.bypassedBy, c.bypassedBy);
    EXPECT_EQ(choice.user.has_value(), choice.source == std::string("https_proxy"));
  }
  const ProxyChoice bypassed = chooseProxy(
      environmentTable({{"https_proxy", "http://env.example:1"}, {"no_proxy", "keys.example"}}),
      https, {}, {});
  EXPECT_EQ(bypassed.bypassedBy, "no_proxy");
  EXPECT_THROW(chooseProxy(environmentTable({{"https_proxy", "socks5://s:1080"}}), https, {}, {}),
               UsageError);
  EXPECT_NO_THROW(
      chooseProxy(environmentTable({{"https_proxy", "socks5://s:1080"}}), https, "p:1", {}));

  // --proxy also takes the variables' URL form, but without credentials.
  const ProxyChoice asUrl = chooseProxy(environmentTable({}), https, "http://[::1]:3128/", {});
  EXPECT_EQ(asUrl.host, "::1");
  EXPECT_EQ(asUrl.port, 3128);
  const struct {
    const char* proxy;
    const char* message;
  } refused[] = {
      {"socks5://s:1080",
       "--proxy=\"socks5://s:1080\": the proxy scheme \"socks5://\" is not supported; give an "
       "HTTP proxy as http://HOST:PORT"},
      {"http://me:secret@p:1",
       "--proxy takes no user name or password, which others could read in the process list: "
       "give them with --proxy-user and TDRPC_PROXY_PASSWORD"},
  };
  for (const auto& c : refused) {
    try {
      chooseProxy(environmentTable({}), https, std::string(c.proxy), {});
      ADD_FAILURE() << c.proxy << " accepted";
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The acceptance case: only https_proxy names the proxy, with user and password in it; squid
// asks for Digest, and the call to the key service goes through the CONNECT tunnel.
TEST(TdrpcProxyVariables, HttpsThroughSquidWithDigestFromHttpsProxyAlone) {
  const test::TestCertificates& certs = test::sharedCertificates();
  test::ReadyServer service({"python3", test::sourcePath("tools/keyservice/keyservice.py"),
                             "--certfile", certs.serverCert(), "--keyfile", certs.serverKey()});
  const test::SquidProxy squid("proxyuser", "proxy pass@1");
  const std::string url =
      "https://127.0.0.1:" + std::to_string(service.port()) + "/tdkeys/xmlserver.php";
  const std::string proxyAddress = "127.0.0.1:" + std::to_string(squid.port());
  const std::vector<std::string> call{"--verbose", "--cacert", certs.caFile(),       "--user",
                                      kUser,       url,        "td.getDongleRecord", kAccessCode,
                                      "i/1"};
  const std::string servicePassword = "TDRPC_PASSWORD=mxQ48K-7+2h$p91C3&";

  const Outcome run = runTdrpc(
      call, {servicePassword, "https_proxy=http://proxyuser:proxy%20pass%401@" + proxyAddress});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "* proxy " + proxyAddress + " from https_proxy\n"))
      << run.output;
  EXPECT_TRUE(contains(run.output, "> CONNECT 127.0.0.1:" + std::to_string(service.port())))
      << run.output;
  EXPECT_TRUE(contains(run.output, "keyno: 1\n")) << run.output;
  EXPECT_FALSE(contains(run.output, "proxy pass")) << run.output;

  const struct {
    std::vector<std::string> environment;
    std::vector<std::string> hints;
  } refused[] = {
      {{"https_proxy=http://proxyuser:wrong@" + proxyAddress},
       {"407", "the proxy refused the user name or password in https_proxy"}},
      {{"https_proxy=http://" + proxyAddress},
       {"407",
        "the proxy (from https_proxy) wants a user name and password: put them in "
        "https_proxy as http://USER:PASSWORD@HOST:PORT"}},
      // TDRPC_PROXY_PASSWORD wins over the password in the variable.
      {{"https_proxy=http://proxyuser:proxy%20pass%401@" + proxyAddress,
        "TDRPC_PROXY_PASSWORD=wrong"},
       {"407", "refused its user name or password: check https_proxy and TDRPC_PROXY_PASSWORD"}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.environment.front());
    std::vector<std::string> environment = c.environment;
    environment.push_back(servicePassword);
    const Outcome failed = runTdrpc(call, environment);
    EXPECT_EQ(failed.status, 2);
    for (const std::string& hint : c.hints) {
      EXPECT_TRUE(contains(failed.output, hint)) << hint << "\nin\n" << failed.output;
    }
  }

  // --proxy-user and --proxy-password win over the variable's wrong ones.
  std::vector<std::string> withOptions{"--proxy-user", "proxyuser", "--proxy-password",
                                       "proxy pass@1"};
  withOptions.insert(withOptions.end(), call.begin(), call.end());
  const Outcome corrected =
      runTdrpc(withOptions, {servicePassword, "HTTPS_PROXY=http://x:wrong@" + proxyAddress});
  EXPECT_EQ(corrected.status, 0) << corrected.output;
}

// Plain http: http_proxy through squid; no_proxy (and --noproxy) past a proxy that would
// fail; HTTP_PROXY never read.
TEST(TdrpcProxyVariables, PlainHttpWithHttpProxyAndNoProxy) {
  test::ReadyServer service({"python3", test::sourcePath("tools/keyservice/keyservice.py")});
  const test::SquidProxy squid("proxyuser", "proxy pass");
  const test::HeldPort closed(0, false);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(service.port()) + "/tdkeys/xmlserver.php";
  const std::string viaSquid =
      "http_proxy=http://proxyuser:proxy%20pass@127.0.0.1:" + std::to_string(squid.port());
  const std::string deadProxy = "127.0.0.1:" + std::to_string(closed.port());
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    const char* seen;
  } cases[] = {
      {{}, {viaSquid}, "> POST http://127.0.0.1:"},
      {{},
       {"http_proxy=http://" + deadProxy, "no_proxy=example.com, 127.0.0.0/8"},
       "* no proxy for 127.0.0.1: it is in no_proxy\n"},
      {{"--noproxy", "127.0.0.1"},
       {"http_proxy=" + deadProxy, "no_proxy=example.com"},
       "* no proxy for 127.0.0.1: it is in --noproxy\n"},
      {{"--proxy", ""}, {"http_proxy=" + deadProxy}, "> POST /tdkeys/xmlserver.php"},
      {{}, {"HTTP_PROXY=http://" + deadProxy}, "> POST /tdkeys/xmlserver.php"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment.front());
    std::vector<std::string> arguments = c.options;
    for (const std::string& rest : std::vector<std::string>{
             "--verbose", "--user", kUser, url, "td.getDongleRecord", kAccessCode, "i/1"}) {
      arguments.push_back(rest);
    }
    std::vector<std::string> environment = c.environment;
    environment.push_back("TDRPC_PASSWORD=mxQ48K-7+2h$p91C3&");
    const Outcome run = runTdrpc(arguments, environment);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, c.seen)) << run.output;
    EXPECT_TRUE(contains(run.output, "keyno: 1\n")) << run.output;
  }

  // A proxy from a variable that does not answer is named with its variable.
  const Outcome refused = runTdrpc({url, "m"}, {"http_proxy=" + deadProxy});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(contains(refused.output, "nothing accepts connections at the proxy " + deadProxy +
                                           " (from http_proxy)"))
      << refused.output;
}

// A variable tdrpc cannot use is a usage error that names it; the password stays hidden.
TEST(TdrpcProxyVariables, BadValuesNameTheVariable) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    const char* message;
  } cases[] = {
      {{"https://keys.example/", "m"},
       {"https_proxy=socks5://u:secret@127.0.0.1:1080"},
       "tdrpc: https_proxy=\"socks5://u:***@127.0.0.1:1080\": the proxy scheme \"socks5://\" is "
       "not supported; give an HTTP proxy as http://HOST:PORT\nRun tdrpc --help for the usage.\n"},
      {{"http://keys.example/", "m"},
       {"ALL_PROXY=http://proxy:99999"},
       "tdrpc: ALL_PROXY=\"http://proxy:99999\": bad port \"99999\"\n"
       "Run tdrpc --help for the usage.\n"},
      {{"http://keys.example/", "m"},
       {"all_proxy=http://:3128"},
       "tdrpc: all_proxy=\"http://:3128\": there is no proxy host\n"
       "Run tdrpc --help for the usage.\n"},
      {{"--proxy-user", "u", "http://keys.example/", "m"},
       {"https_proxy=http://p:1"},
       "tdrpc: --proxy-user and --proxy-password need a proxy: --proxy HOST:PORT, or one of the "
       "proxy variables (see tdrpc --help)\nRun tdrpc --help for the usage.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment.front());
    const Outcome run = runTdrpc(c.arguments, c.environment);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, c.message);
  }
}

}  // namespace
}  // namespace td::tdrpc
