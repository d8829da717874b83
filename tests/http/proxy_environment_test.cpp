#include "http/proxy_environment.h"

#include <gtest/gtest.h>

#include <map>

#include "support/environment_table.h"

namespace td {
namespace {

using test::environmentTable;

TEST(NoProxyList, Forms) {
  const struct {
    const char* list;
    const char* host;
    bool bypassed;
  } cases[] = {
      // Names match themselves and the names below them, with or without a leading dot.
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {"example.com", "a.b.example.com", true},
      {"example.com", "myexample.com", false},
      {"example.com", "example.com.evil", false},
      {".example.com", "example.com", true},
      {".example.com", "www.example.com", true},
      {"*.example.com", "www.example.com", true},
      {"www.example.com", "example.com", false},
      {"EXAMPLE.Com", "www.example.COM", true},
      // Case folds by ASCII alone, also under a Turkish locale (I is no dotless i).
      {"INTRANET.EXAMPLE", "wiki.intranet.example", true},
      {"example.com.", "www.example.com", true},
      {"example.com", "example.com.", true},
      // Lists: commas, blanks, empty entries; "*" anywhere in the list.
      {"a.test, example.com", "example.com", true},
      {"a.test example.com", "example.com", true},
      {",,a.test,,", "b.test", false},
      {"", "example.com", false},
      {"*", "anything.test", true},
      {"a.test,*", "127.0.0.1", true},
      {"*a.test", "a.test", false},
      // Ports after an entry are ignored.
      {"example.com:8080", "example.com", true},
      {"127.0.0.1:3128", "127.0.0.1", true},
      {"[::1]:3128", "::1", true},
      // Addresses and CIDR ranges, IPv4 and IPv6; the host may come in brackets.
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"10.0.0.0/8", "10.200.3.4", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"192.168.1.0/24", "192.168.1.255", true},
      {"192.168.1.0/24", "192.168.2.0", false},
      {"172.16.0.0/12", "172.31.255.1", true},
      {"172.16.0.0/12", "172.32.0.1", false},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"127.0.0.1/32", "127.0.0.1", true},
      {"10.0.0.0/33", "10.0.0.1", false},
      {"10.0.0.0/", "10.0.0.1", false},
      {"10.0.0.0/x", "10.0.0.1", false},
      {"127.0.0.1", "127.1", true},
      {"::1", "::1", true},
      {"::1", "[::1]", true},
      {"[::1]", "::1", true},
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"[2001:db8::]/33", "2001:db8:7fff::1", true},
      {"[2001:db8::]/33", "2001:db8:8000::1", false},
      {"fe80::/10", "febf::1", true},
      {"::1", "127.0.0.1", false},
      {"127.0.0.1", "::1", false},
      // Addresses and names do not match each other.
      {"127.0.0.1", "localhost", false},
      {"localhost", "127.0.0.1", false},
      {"0.0.1", "10.0.0.1", false},
      // A name typed in Unicode meets the host in its ASCII form.
      {"schl\xC3\xBC"
       "ssel.example",
       "www.xn--schlssel-95a.example", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.host);
    EXPECT_EQ(hostInNoProxyList(c.list, c.host), c.bypassed);
  }
}

TEST(ProxyVariable, UrlForms) {
  const struct {
    const char* value;
    const char* host;
    int port;
    std::optional<std::string> user;
    std::optional<std::string> password;
  } cases[] = {
      {"http://proxy.example:3128", "proxy.example", 3128, {}, {}},
      {"HTTP://proxy.example:3128/", "proxy.example", 3128, {}, {}},
      {"proxy.example:3128", "proxy.example", 3128, {}, {}},
      {"http://proxy.example", "proxy.example", 80, {}, {}},
      {"http://u:p@127.0.0.1:3128", "127.0.0.1", 3128, "u", "p"},
      {"u:p@proxy:1", "proxy", 1, "u", "p"},
      {"http://me%40corp:p%3Aw%25d@proxy:8080", "proxy", 8080, "me@corp", "p:w%d"},
      {"http://caf%C3%A9:x@proxy:8080", "proxy", 8080, "caf\xC3\xA9", "x"},
      // A password typed without percent-encoding still comes whole.
      {"http://u:a/b?c#d@e@proxy:8080", "proxy", 8080, "u", "a/b?c#d@e"},
      {"http://u@proxy:8080", "proxy", 8080, "u", {}},
      {"http://u:@proxy:8080", "proxy", 8080, "u", ""},
      {"http://[::1]:3128", "::1", 3128, {}, {}},
      {"http://[2001:db8::5]", "2001:db8::5", 80, {}, {}},
      {"http://schl\xC3\xBCssel.example:3128", "xn--schlssel-95a.example", 3128, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const EnvironmentProxy proxy = parseProxyVariable("https_proxy", c.value);
    EXPECT_EQ(proxy.host, c.host);
    EXPECT_EQ(proxy.port, c.port);
    EXPECT_EQ(proxy.user, c.user);
    EXPECT_EQ(proxy.password, c.password);
    EXPECT_EQ(proxy.variable, "https_proxy");
  }
}

// Every refusal names the variable and never shows the password.
TEST(ProxyVariable, RefusalsNameTheVariable) {
  const struct {
    const char* value;
    const char* message;
  } cases[] = {
      {"socks5://proxy:1080",
       "ALL_PROXY=\"socks5://proxy:1080\": the proxy scheme \"socks5://\" is not supported; give "
       "an HTTP proxy as http://HOST:PORT"},
      {"https://u:secret@proxy:443",
       "ALL_PROXY=\"https://u:***@proxy:443\": the proxy scheme \"https://\" is not supported; "
       "give an HTTP proxy as http://HOST:PORT"},
      {"http://", "ALL_PROXY=\"http://\": there is no proxy host"},
      {"http://u:secret@:3128", "ALL_PROXY=\"http://u:***@:3128\": there is no proxy host"},
      {"http://proxy:0", "ALL_PROXY=\"http://proxy:0\": bad port \"0\""},
      {"http://proxy:65536", "ALL_PROXY=\"http://proxy:65536\": bad port \"65536\""},
      {"http://proxy:", "ALL_PROXY=\"http://proxy:\": bad port \"\""},
      {"http://u:secret@proxy:31x8", "ALL_PROXY=\"http://u:***@proxy:31x8\": bad port \"31x8\""},
      {"http://[proxy]:1", "ALL_PROXY=\"http://[proxy]:1\": the brackets hold no IPv6 address"},
      {"http://[::1]x", "ALL_PROXY=\"http://[::1]x\": only a port may follow the IPv6 address"},
      {"http://::1:3128",
       "ALL_PROXY=\"http://::1:3128\": an IPv6 address goes in brackets, as in "
       "http://[::1]:3128"},
      {"http://proxy:31:28", "ALL_PROXY=\"http://proxy:31:28\": bad port \"31:28\""},
      {"http://proxy :3128",
       "ALL_PROXY=\"http://proxy :3128\": the value holds a blank or a control character"},
      {"http://u:se%zzcret@proxy:1",
       "ALL_PROXY=\"http://u:***@proxy:1\": the password holds a \"%\" that is not followed by "
       "two hex digits"},
      {"http://u%:x@proxy:1",
       "ALL_PROXY=\"http://u%:***@proxy:1\": the user name holds a \"%\" that is not followed "
       "by two hex digits"},
      {"http://u:%FF@proxy:1",
       "ALL_PROXY=\"http://u:***@proxy:1\": the password is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    try {
      parseProxyVariable("ALL_PROXY", c.value);
      ADD_FAILURE() << "accepted";
    } catch (const EProxyVariable& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Which variable counts for which scheme, lower case before upper case, empty as unset, and
// the bypass list before any proxy value is read.
TEST(ProxyFromEnvironment, Precedence) {
  const std::map<std::string, std::string> all{
      {"https_proxy", "http://lower-https:1"}, {"HTTPS_PROXY", "http://upper-https:2"},
      {"http_proxy", "http://lower-http:3"},   {"HTTP_PROXY", "http://upper-http:4"},
      {"all_proxy", "http://lower-all:5"},     {"ALL_PROXY", "http://upper-all:6"},
  };
  const auto without = [&all](std::initializer_list<const char*> names) {
    auto copy = all;
    for (const char* name : names) copy.erase(name);
    return copy;
  };
  const struct {
    std::map<std::string, std::string> variables;
    bool https;
    const char* variable;  // empty: direct
  } cases[] = {
      {all, true, "https_proxy"},
      {all, false, "http_proxy"},
      {without({"https_proxy"}), true, "HTTPS_PROXY"},
      {without({"https_proxy", "HTTPS_PROXY"}), true, "all_proxy"},
      {without({"https_proxy", "HTTPS_PROXY", "all_proxy"}), true, "ALL_PROXY"},
      // HTTP_PROXY may come from a request header in a CGI program: never read.
      {without({"http_proxy"}), false, "all_proxy"},
      {{{"HTTP_PROXY", "http://upper-http:4"}}, false, ""},
      {without({"http_proxy", "all_proxy"}), false, "ALL_PROXY"},
      // The other scheme's variable is not read.
      {{{"http_proxy", "http://p:1"}}, true, ""},
      {{{"https_proxy", "http://p:1"}}, false, ""},
      // An empty variable counts as unset.
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://p:1"}}, true, "HTTPS_PROXY"},
      {{{"http_proxy", ""}}, false, ""},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.https ? "https " : "http ") + c.variable);
    const ProxyFromEnvironment result =
        proxyFromEnvironment(environmentTable(c.variables), c.https, "h.test");
    EXPECT_TRUE(result.bypassedBy.empty());
    if (*c.variable == '\0') {
      EXPECT_FALSE(result.proxy.has_value());
    } else {
      ASSERT_TRUE(result.proxy.has_value());
      EXPECT_EQ(result.proxy->variable, c.variable);
      const std::string& value = c.variables.at(c.variable);  // http://HOST:PORT
      EXPECT_EQ(result.proxy->host, value.substr(7, value.rfind(':') - 7));
    }
  }
}

TEST(ProxyFromEnvironment, BypassList) {
  const std::string bad = "socks5://p:1";
  // no_proxy before NO_PROXY; an empty no_proxy counts as unset.
  auto result = proxyFromEnvironment(
      environmentTable({{"https_proxy", bad}, {"no_proxy", "h.test"}, {"NO_PROXY", "other.test"}}),
      true, "www.h.test");
  EXPECT_FALSE(result.proxy.has_value());
  EXPECT_EQ(result.bypassedBy, "no_proxy");
  result = proxyFromEnvironment(
      environmentTable(
          {{"https_proxy", "http://p:1"}, {"no_proxy", "other.test"}, {"NO_PROXY", "h.test"}}),
      true, "h.test");
  ASSERT_TRUE(result.proxy.has_value());
  result = proxyFromEnvironment(
      environmentTable({{"https_proxy", bad}, {"no_proxy", ""}, {"NO_PROXY", "h.test"}}), true,
      "h.test");
  EXPECT_EQ(result.bypassedBy, "NO_PROXY");

  // The caller's own list takes the place of both variables, even when it is empty.
  result = proxyFromEnvironment(environmentTable({{"http_proxy", "http://p:1"}, {"no_proxy", "*"}}),
                                false, "h.test", "other.test", "--noproxy");
  ASSERT_TRUE(result.proxy.has_value());
  EXPECT_EQ(result.proxy->host, "p");
  result = proxyFromEnvironment(environmentTable({{"http_proxy", "http://p:1"}, {"no_proxy", "*"}}),
                                false, "h.test", "", "--noproxy");
  EXPECT_TRUE(result.proxy.has_value());
  result = proxyFromEnvironment(environmentTable({{"http_proxy", bad}}), false, "10.1.2.3",
                                "10.0.0.0/8", "--noproxy");
  EXPECT_FALSE(result.proxy.has_value());
  EXPECT_EQ(result.bypassedBy, "--noproxy");

  // Without a proxy variable there is nothing to bypass.
  result = proxyFromEnvironment(environmentTable({{"no_proxy", "*"}}), true, "h.test");
  EXPECT_TRUE(result.bypassedBy.empty());
  // A host outside the list meets the bad value, and the error names its variable.
  EXPECT_THROW(
      proxyFromEnvironment(environmentTable({{"https_proxy", bad}, {"no_proxy", "other.test"}}),
                           true, "h.test"),
      EProxyVariable);
}

}  // namespace
}  // namespace td
