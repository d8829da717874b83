#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "http/http.h"
#include "support/child_process.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_client.h"

namespace td {
namespace {

// Calls against a Python XML-RPC server that checks every Digest answer itself: the hashes,
// the count per nonce, the extended user name and the request target.
class DigestCalls : public testing::Test {
 protected:
  void start(std::vector<std::string> options, const std::string& user) {
    std::vector<std::string> argv = {"python3", test::sourcePath("tests/support/digest_server.py")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(user);
    argv.push_back("Circle of Life");
    server_ = std::make_unique<test::ReadyServer>(argv);
    proxy_ = std::find(options.begin(), options.end(), "--proxy") != options.end();
    client_.setEndPoint("/RPC2");
    client_.setReadTimeout(10000);
    client_.setHostName(proxy_ ? "keys.example.org" : "127.0.0.1");
    client_.setHostPort(proxy_ ? 8080 : server_->port());
    if (proxy_) {
      client_.setProxyName("127.0.0.1");
      client_.setProxyPort(server_->port());
      client_.setProxyBasicAuthEnabled(true);
      client_.setProxyBasicAuthUserName(user);
    } else {
      client_.setBasicAuthEnabled(true);
      client_.setBasicAuthUserName(user);
    }
    setPassword("Circle of Life");
  }
  void setPassword(const std::string& password) {
    if (proxy_) {
      client_.setProxyBasicAuthPassword(password);
    } else {
      client_.setBasicAuthPassword(password);
    }
  }
  // [challenges sent, stale refusals, answers accepted, requests with Basic credentials],
  // this call included.
  std::vector<std::int32_t> stats() {
    client_.setMethodName("stats");
    EXPECT_FALSE(client_.Execute()) << client_.getErrorMessage();
    std::vector<std::int32_t> counts;
    const RpcArrayPtr array = client_.getResult()->GetAsArray();
    for (int i = 0; i < array->Count(); ++i) counts.push_back(array->GetItems(i)->GetAsInteger());
    return counts;
  }

  std::unique_ptr<test::ReadyServer> server_;
  bool proxy_ = false;
  TRPCClient client_;
};

TEST_F(DigestCalls, ServersAndProxiesAreAnsweredWithTheStrongestAlgorithm) {
  struct Case {
    std::vector<std::string> options;
    const char* user;
  };
  const Case cases[] = {
      {{"--algorithms", "MD5,SHA-256"}, "Mufasa"},
      {{"--algorithms", "MD5"}, "J\xC3\xA4s\xC3\xB8n Doe"},
      {{"--proxy", "--algorithms", "MD5,SHA-256"}, "Mufasa"},
      {{"--proxy", "--algorithms", "MD5"}, "J\xC3\xA4s\xC3\xB8n Doe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back() + " " + c.user);
    start(c.options, c.user);
    for (const char* text : {"first", "second"}) {
      client_.addParam(text);
      client_.setMethodName("echo");
      ASSERT_FALSE(client_.Execute()) << client_.getErrorMessage();
      EXPECT_EQ(client_.getResult()->GetAsString(), text);
    }
    // Each call is challenged once, whatever the calls before it; only the first sends the
    // password readable, before it learns that Digest is wanted.
    EXPECT_EQ(stats(), (std::vector<std::int32_t>{3, 0, 3, 1}));
  }
}

TEST_F(DigestCalls, AStaleNonceIsAnsweredOnceAndAWrongPasswordIsRefused) {
  for (const bool proxy : {false, true}) {
    SCOPED_TRACE(proxy ? "proxy" : "server");
    std::vector<std::string> options = {"--stale-first"};
    if (proxy) options.push_back("--proxy");
    start(options, "Mufasa");
    client_.addParam("fresh");
    client_.setMethodName("echo");
    ASSERT_FALSE(client_.Execute()) << client_.getErrorMessage();
    EXPECT_EQ(client_.getResult()->GetAsString(), "fresh");

    setPassword("wrong");
    client_.addParam(1);
    client_.setMethodName("echo");
    try {
      client_.Execute();
      ADD_FAILURE();
    } catch (const EIdHTTPProtocolException& error) {
      EXPECT_EQ(error.ReplyErrorCode(), proxy ? 407 : 401);
      EXPECT_STREQ(error.what(), proxy ? "HTTP/1.0 407 Proxy Authentication Required"
                                       : "HTTP/1.0 401 Unauthorized");
    }
    setPassword("Circle of Life");
    // The first call and this one: challenged, then refused as stale once. The wrong
    // password's call: challenged, then refused for good. Basic went out before the first
    // challenge only.
    EXPECT_EQ(stats(), (std::vector<std::int32_t>{6, 2, 2, 1}));
  }
}

// Real web servers in front of PHP's xmlrpc extension: Apache offers Digest with MD5 only,
// lighttpd SHA-256 only (and reads a user name outside ASCII as username*). Each is answered
// inside every call, and a wrong password ends as a refused Basic password does.
TEST(DigestWebServers, ApacheWithMd5AndLighttpdWithSha256) {
  using Kind = test::DigestWebServer::Kind;
  struct Case {
    Kind kind;
    const char* user;
  };
  for (const Case& c :
       {Case{Kind::Apache, "Mufasa"}, Case{Kind::Lighttpd, "J\xC3\xA4s\xC3\xB8n Doe"}}) {
    SCOPED_TRACE(c.kind == Kind::Apache ? "Apache" : "lighttpd");
    const test::DigestWebServer server(c.kind, c.user, "Circle of Life");
    TRPCClient client;
    client.setHostName("127.0.0.1");
    client.setHostPort(server.port());
    client.setEndPoint(test::DigestWebServer::kPath);
    client.setReadTimeout(10000);
    client.setBasicAuthEnabled(true);
    client.setBasicAuthUserName(c.user);
    client.setBasicAuthPassword("Circle of Life");
    for (const char* text : {"first", "second"}) {
      client.addParam(text);
      client.setMethodName("echo");
      ASSERT_FALSE(client.Execute()) << client.getErrorMessage();
      EXPECT_EQ(client.getResult()->GetAsString(), text);
    }
    client.setBasicAuthPassword("wrong");
    client.addParam(1);
    client.setMethodName("echo");
    try {
      client.Execute();
      ADD_FAILURE();
    } catch (const EIdHTTPProtocolException& error) {
      EXPECT_EQ(error.ReplyErrorCode(), 401);
      EXPECT_TRUE(std::string(error.what()).ends_with(" 401 Unauthorized")) << error.what();
    }
  }
}

}  // namespace
}  // namespace td
