/*
 * Tests tdrpc at two levels: its parsers for URLs, proxies, typed parameters and method names
 * together with the JSON and text writers are called directly, and the built program is started as
 * a child process against local servers. Those servers are the Python key and echo services,
 * scripted loopback servers and a TLS key service. Each process test passes arguments, waits with
 * a time limit, then compares the exit status and what was printed. The statuses checked are 0 for
 * a value, 1 for an XML-RPC fault, 2 for a failure, and 3 when the request went out but no
 * complete reply came back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/child_process.h"
#include "support/loopback_server.h"
#include "support/reply_forms.h"
#include "support/tls_peer.h"
#include "tdrpc/tdrpc_arguments.h"
#include "tdrpc/tdrpc_output.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_result.h"
#include "xmlrpc/rpc_struct.h"

namespace td::tdrpc {
namespace {

// The URL rules themselves are tested with the parser in http; here tdrpc's own default path
// and wording.
TEST(TdrpcUrl, DefaultPathAndMessages) {
  // A host in escaped UTF-8 is turned into its ASCII xn-- form by both the URL parser and the
  // proxy parser. A host with no IDNA 2008 form is refused as a usage error rather than being sent
  // on as raw bytes.
  EXPECT_EQ(parseServiceUrl("http://schl\xC3\xBCssel.example/").host, "xn--schlssel-95a.example");
  EXPECT_EQ(parseHostPort("schl\xC3\xBCssel.example:3128").host, "xn--schlssel-95a.example");
  EXPECT_THROW(parseHostPort("\xE2\x98\x83.example:3128"), UsageError);
  // With no path in the URL, endPoint falls back to "/". The port comes from the URL rather than
  // from the scheme's default.
  const ServiceUrl url = parseServiceUrl("https://h:8443");
  EXPECT_EQ(url.host, "h");
  EXPECT_EQ(url.port, 8443);
  EXPECT_EQ(url.endPoint, "/");
  EXPECT_TRUE(url.https);

  const struct {
    const char* url;
    const char* message;
  } cases[] = {
      {"http://h/a b", "the URL \"http://h/a b\" holds a blank or a control character"},
      {"ftp://h/", "the URL \"ftp://h/\" must start with http:// or https://"},
      {"http://user:pw@h/", "the URL must not carry user info; use --user and --password"},
      {"http:///x", "the URL \"http:///x\" has no host"},
      {"http://h:-1/", "bad port \"-1\" in http://h:-1/"},
      {"http://h:1:2", "bad port \"1:2\" in http://h:1:2"},
      {"http://[h]/", "the URL \"http://[h]/\" has no IPv6 address in its brackets"},
      {"http://\xE2\x98\x83/",
       "The host name \"\xE2\x98\x83\" has no international (IDNA 2008) form: string contains a "
       "disallowed character"},
  };
  // Messages are compared exactly, so rewording one in the parser fails this test. ADD_FAILURE
  // catches a URL that was accepted when it should have been refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      parseServiceUrl(c.url);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Brackets mark an IPv6 host and are stripped from the host that results. A bare IPv6 address gets
// its own hint, port 0 counts as a bad port, and brackets around a name that is not an IPv6
// address are refused.
TEST(TdrpcProxy, HostAndPortWithIPv6InBrackets) {
  const struct {
    const char* text;
    const char* host;
    int port;
  } accepted[] = {
      {"proxy.example:3128", "proxy.example", 3128},
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"[::1]:3128", "::1", 3128},
      {"[2001:db8::1]:80", "2001:db8::1", 80},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.text);
    const HostPort proxy = parseHostPort(c.text);
    EXPECT_EQ(proxy.host, c.host);
    EXPECT_EQ(proxy.port, c.port);
  }
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"proxy", "--proxy wants HOST:PORT or [IPv6 address]:PORT, not \"proxy\""},
      {":3128", "--proxy wants HOST:PORT or [IPv6 address]:PORT, not \":3128\""},
      {"[::1]", "--proxy wants HOST:PORT or [IPv6 address]:PORT, not \"[::1]\""},
      {"[::1]3128", "--proxy wants HOST:PORT or [IPv6 address]:PORT, not \"[::1]3128\""},
      {"[h]:1", "--proxy wants HOST:PORT or [IPv6 address]:PORT, not \"[h]:1\""},
      {"::1:3128", "--proxy \"::1:3128\": an IPv6 address goes in brackets, as in [::1]:3128"},
      {"h:0", "bad port \"0\" in h:0"},
      {"proxy:31:28", "bad port \"31:28\" in proxy:31:28"},
      {"[::1]:x", "bad port \"x\" in [::1]:x"},
      {"h s:1", "the proxy host holds a blank or a control character"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    try {
      parseHostPort(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Each parameter is a type letter, a slash and the text. An i must fit 32 bits: -2147483648 passes
// and 2147483648 fails. A b takes only t or f, and a t must be a real calendar date in the compact
// form. A 6 needs strict base64, though empty is allowed, and an s must be well-formed UTF-8.
TEST(TdrpcParameters, TypesAndTheirErrors) {
  TRPCClient client;
  for (const char* good :
       {"i/42", "i/-2147483648", "s/caf\xC3\xA9 \xE2\x82\xAC \xCE\xA9 \xF0\x9F\x98\x80", "b/t",
        "b/f", "j/{\"\xCE\xA9\": \"\xE6\x97\xA5\xE6\x9C\xAC\"}", "d/2.5", "d/1e-3",
        "t/20240131T08:05:09", "6/TWFu", "6/",
        "j/[1, 2.5, \"x\", true, {\"a\": {\"base64\": \"TQ==\"}}]",
        "j/{\"when\": {\"dateTime.iso8601\": \"20240131T08:05:09\"}}"}) {
    SCOPED_TRACE(good);
    EXPECT_NO_THROW(addParameter(client, good));
  }
  // In j, null has no XML-RPC form, numbers must fit 32 bits, and the {"base64": ...} object is
  // checked as base64. An unknown letter or a missing slash is also refused.
  for (const char* bad : {"i/2147483648",
                          "i/1.5",
                          "i/",
                          "i/+1",
                          "b/true",
                          "d/abc",
                          "d/ 1",
                          "t/2024-01-31T08:05:09",
                          "t/20240231T00:00:00",
                          "6/TWF",
                          "6/TW=u",
                          "s/\xC3",
                          "s/\xED\xA0\x80",
                          "j/null",
                          "j/[1, null]",
                          "j/{bad",
                          "j/2147483648",
                          "x/1",
                          "i",
                          "j/{\"base64\": \"T!==\"}"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(addParameter(client, bad), UsageError);
  }
  // Letters, digits and '.', ':', '/', '_' pass. Empty names, blanks and '<' do not.
  EXPECT_TRUE(isValidMethodName("td.getDongleRecord"));
  EXPECT_TRUE(isValidMethodName("system:multi/call_1"));
  EXPECT_FALSE(isValidMethodName(""));
  EXPECT_FALSE(isValidMethodName("bad name"));
  EXPECT_FALSE(isValidMethodName("a<b"));
}

// Struct members come out in insertion order, not sorted. Base64 becomes a {"base64": ...} object
// in JSON and a "(base64) " prefix in text.
TEST(TdrpcOutput, JsonKeepsDocumentOrderAndTypes) {
  auto inner = std::make_shared<TRpcArray>();
  inner->AddItem(1);
  inner->AddItem(2.5);
  inner->AddItemBase64Raw("TQ==");
  auto value = std::make_shared<TRpcStruct>();
  value->AddItem("zeta", "caf\xC3\xA9 \xE2\x82\xAC");
  value->AddItem("alpha", RpcArrayPtr(inner));
  value->AddItem("flag", false);
  // The value is a day count, and its .5 fraction comes out as 12:00:00.
  value->AddItemDateTime("when", 45322.5);
  TRpcResult result;
  result.SetAsStruct(value);
  std::ostringstream json;
  writeJson(json, result);
  EXPECT_EQ(json.str(),
            "{\"zeta\":\"caf\xC3\xA9 \xE2\x82\xAC\",\"alpha\":[1,2.5,{\"base64\":\"TQ==\"}],"
            "\"flag\":false,\"when\":{\"dateTime.iso8601\":\"20240131T12:00:00\"}}");
  std::ostringstream text;
  writeText(text, result);
  // In text, each array item goes on its own "- " line, indented two spaces per level under its
  // key.
  EXPECT_EQ(text.str(),
            "zeta: caf\xC3\xA9 \xE2\x82\xAC\nalpha:\n  - 1\n  - 2.5\n  - (base64) TQ==\n"
            "flag: false\nwhen: 20240131T12:00:00\n");
}

std::string jsonOf(const IRpcCustomItem& value) {
  std::ostringstream out;
  writeJson(out, value);
  return out.str();
}

std::string textOf(const IRpcCustomItem& value) {
  std::ostringstream out;
  writeText(out, value);
  return out.str();
}

// The JSON form keeps only the first of the duplicate keys, so "k" holds 1. Keys are
// case-sensitive, so "K" survives. The text form prints all three members.
TEST(TdrpcOutput, JsonKeysAndEscapes) {
  auto value = std::make_shared<TRpcStruct>();
  value->AddItem("k", 1);
  value->AddItem("k", 2);
  value->AddItem("K", 3);
  value->AddItem("text", "line\nbreak \"q\" \\ tab\t \x01");
  value->AddItemBase64Raw("bad", "T\xE9");  // no base64 and no UTF-8, but still text to print
  TRpcResult result;
  result.SetAsStruct(value);
  EXPECT_EQ(jsonOf(result),
            "{\"k\":1,\"K\":3,\"text\":\"line\\nbreak \\\"q\\\" \\\\ tab\\t \\u0001\","
            "\"bad\":{\"base64\":\"T\xEF\xBF\xBD\"}}");
  EXPECT_EQ(textOf(result),
            "k: 1\nk: 2\nK: 3\ntext: line\nbreak \"q\" \\ tab\t \\u0001\n"
            "bad: (base64) T\xEF\xBF\xBD\n");
}

// A server's text must not drive the terminal: controls other than line feed and tab, and
// the bidirectional overrides and isolates, show escaped in both forms; right-to-left text
// and other characters stay as they are.
TEST(TdrpcOutput, WhatDrivesATerminalShowsEscaped) {
  TRpcResult result;
  result.SetAsRawString(
      "\x1B[2J\r\x7F \xC2\x9B \xE2\x80\xAA\xE2\x80\xAE \xE2\x81\xA6\xE2\x81\xA9 "
      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE2\x80\x8F\xE2\x80\xAF\xE2\x81\xAA");
  const std::string shown =
      "\\u001b[2J\\u000d\\u007f \\u009b \\u202a\\u202e \\u2066\\u2069 "
      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE2\x80\x8F\xE2\x80\xAF\xE2\x81\xAA";
  EXPECT_EQ(textOf(result), shown + "\n");
  EXPECT_EQ(jsonOf(result), "\"" + shown + "\"");
}

// Text goes out in pieces; a character across a piece boundary comes out whole.
TEST(TdrpcOutput, CharactersAcrossPieceBoundariesStayWhole) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  // The 4-byte character's start steps through five offsets around kOutputPiece, so that it ends
  // on the boundary or is split 3/1, 2/2, 1/3 or 0/4. The 80000 bytes of two-byte characters that
  // follow let further boundaries fall inside characters as well.
  for (std::size_t before = kOutputPiece - 4; before <= kOutputPiece; ++before) {
    SCOPED_TRACE(before);
    std::string text = std::string(before, 'a') + emoji;
    for (int i = 0; i < 40000; ++i) text += "\xC3\xA9";
    auto value = std::make_shared<TRpcStruct>();
    value->AddItem("long", text);
    TRpcResult result;
    result.SetAsStruct(value);
    EXPECT_EQ(jsonOf(result), "{\"long\":\"" + text + "\"}");
    EXPECT_EQ(textOf(result), "long: " + text + "\n");
  }
}

// Past kMaxIndentDepth levels the text stops indenting and names the depth instead; neither
// form recurses, so no depth exhausts the stack.
TEST(TdrpcOutput, DeepValuesStopIndentingAndNeedNoRecursion) {
  // Builds `levels` nested arrays with 7 at the bottom. Pointers are moved at each step, so each
  // level is wrapped once and no array is copied.
  const auto nested = [](int levels) {
    auto inner = std::make_shared<TRpcArray>();
    inner->AddItem(7);
    for (int level = 1; level < levels; ++level) {
      auto outer = std::make_shared<TRpcArray>();
      outer->AddItem(RpcArrayPtr(std::move(inner)));
      inner = std::move(outer);
    }
    auto result = std::make_unique<TRpcResult>();
    result->SetAsArray(inner);
    return result;
  };
  const std::string text = textOf(*nested(41));
  std::vector<std::string> lines;
  std::istringstream reader(text);
  for (std::string line; std::getline(reader, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 41u);
  const std::string deepest(2 * kMaxIndentDepth, ' ');
  EXPECT_EQ(lines[1], "  -");
  EXPECT_EQ(lines[32], deepest + "-");
  EXPECT_EQ(lines[33], deepest + "[depth 33] -");
  EXPECT_EQ(lines[40], deepest + "[depth 40] - 7");
  EXPECT_EQ(jsonOf(*nested(41)), std::string(41, '[') + "7" + std::string(41, ']'));

  // At 200000 levels, JSON is 200000 '[', one '7' and 200000 ']', which is 400001 bytes. Text has
  // one line per level, and the last names depth 199999 because depth counts from 0.
  const auto deep = nested(200000);
  EXPECT_EQ(jsonOf(*deep).size(), 2 * 200000u + 1);
  const std::string deepText = textOf(*deep);
  EXPECT_EQ(std::count(deepText.begin(), deepText.end(), '\n'), 200000);
  const std::string last = deepest + "[depth 199999] - 7\n";
  EXPECT_EQ(deepText.compare(deepText.size() - last.size(), last.size(), last), 0);
}

// The real program against the demo key service: exit statuses and output as scripts see them.
TEST(TdrpcProgram, ExitStatusesAgainstTheKeyService) {
  // The password comes through TDRPC_PASSWORD in the environment rather than the command line.
  test::ReadyServer service({"python3", test::sourcePath("tools/keyservice/keyservice.py")});
  const std::string url =
      "http://127.0.0.1:" + std::to_string(service.port()) + "/tdkeys/xmlserver.php";
  const std::vector<std::string> environment{"TDRPC_PASSWORD=mxQ48K-7+2h$p91C3&"};
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* output;
  };
  // Case one succeeds with status 0, and case three's wrong access code comes back as a fault with
  // status 1, printed as faultCode/faultString. Unlike the other process tests, the child is
  // started without the third argument, and the status-2 cases expect it to print nothing.
  const Case cases[] = {
      {{"--json", "--user", "T4n5Wuabi05wZyj0", url, "td.getDongleRecord", "s/m37kd&8q2wz-4<t9bx",
        "i/8"},
       0,
       "{\"keyno\":8,\"tdmajorversion\":5,\"visitorlicensecount\":2,\"hardlimit\":4,\"keytype\":2,"
       "\"nontryoutfeatures\":\"1\",\"tryoutfeatures\":\"1\"}\n"},
      // Empty strings arrive as <string/> and stay in their places.
      {{"--json", "--user", "T4n5Wuabi05wZyj0", url, "td.getDongleRecord", "s/m37kd&8q2wz-4<t9bx",
        "i/10"},
       0,
       "{\"keyno\":10,\"tdmajorversion\":9,\"visitorlicensecount\":5,\"hardlimit\":20,"
       "\"softlimit\":10,\"keytype\":5,\"nontryoutfeatures\":\"\",\"tryoutfeatures\":\"1023\","
       "\"note\":\"\"}\n"},
      {{"--json", "--user", "T4n5Wuabi05wZyj0", url, "td.getDongleRecord", "s/wrong", "i/1"},
       1,
       "{\"faultCode\":3,\"faultString\":\"Access denied: wrong access code\"}\n"},
      {{"--user", "T4n5Wuabi05wZyj0", "--password", "nope", url, "td.getDongleRecord", "s/x",
        "i/1"},
       2,
       ""},
      {{url, "td.getDongleRecord", "i/99999999999"}, 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{TDRPC_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    test::ChildProcess tdrpc(argv, environment);
    const std::string output = tdrpc.readAll(20000);
    EXPECT_EQ(tdrpc.wait(20000), c.status) << c.arguments.back();
    EXPECT_EQ(output, c.output);
  }
}

// Text in any script goes to Python's server and comes back unchanged, in both forms; so does
// a JSON member name.
TEST(TdrpcProgram, UnicodeTextBothWays) {
  const std::string text =
      "caf\xC3\xA9 \xE2\x82\xAC \xCE\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
  test::ReadyServer echo({"python3", test::sourcePath("tests/support/echo_server.py")});
  const std::string url = "http://127.0.0.1:" + std::to_string(echo.port()) + "/RPC2";
  const struct {
    std::vector<std::string> arguments;
    std::string printed;
  } cases[] = {
      {{url, "echo", "s/" + text}, text + "\n"},
      {{"--json", url, "echo", "s/" + text}, "\"" + text + "\"\n"},
      {{"--json", url, "echo", "j/{\"" + text + "\": \"" + text + "\"}"},
       "{\"" + text + "\":\"" + text + "\"}\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{TDRPC_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // The third argument merges stderr into the output, so exact equality also proves that nothing
    // was written to stderr.
    test::ChildProcess tdrpc(argv, {}, true);
    const std::string output = tdrpc.readAll(20000);
    EXPECT_EQ(tdrpc.wait(20000), 0) << output;
    EXPECT_EQ(output, c.printed);
  }
}

TEST(TdrpcProgram, IPv6ServiceUrl) {
  if (!test::ipv6LoopbackAvailable()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  // The extra argument binds the echo server to ::1.
  test::ReadyServer echo({"python3", test::sourcePath("tests/support/echo_server.py"), "::1"});
  test::ChildProcess tdrpc(
      {TDRPC_BINARY, "--json", "http://[::1]:" + std::to_string(echo.port()) + "/RPC2", "echo",
       "s/over IPv6"},
      {}, true);
  const std::string output = tdrpc.readAll(20000);
  EXPECT_EQ(tdrpc.wait(20000), 0) << output;
  EXPECT_EQ(output, "\"over IPv6\"\n");

  // A proxy on ::1, asked for an origin that is an IPv6 address.
  const std::string body =
      "<?xml version=\"1.0\"?><methodResponse><params><param><value>via</value></param>"
      "</params></methodResponse>";
  // The proxy answers with a fixed value once the whole call has arrived, whatever the origin. The
  // origin address therefore only has to appear in the request line.
  test::LoopbackServer proxy(test::LoopbackServer::Script()
                                 .expect("</methodCall>")
                                 .send("HTTP/1.0 200 OK\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body),
                             test::Loopback::IPv6);
  test::ChildProcess viaProxy(
      {TDRPC_BINARY, "--json", "--proxy", "[::1]:" + std::to_string(proxy.port()),
       "http://[2001:db8::5]:8080/RPC2", "m"},
      {}, true);
  const std::string proxied = viaProxy.readAll(20000);
  EXPECT_EQ(viaProxy.wait(20000), 0) << proxied;
  EXPECT_EQ(proxied, "\"via\"\n");
  // A proxied request line must carry the absolute URL with the IPv6 host in brackets. rfind(...,
  // 0) == 0 is a starts-with test.
  EXPECT_EQ(proxy.received().rfind("POST http://[2001:db8::5]:8080/RPC2 HTTP/1.0\r\n", 0), 0u);
}

// Every reply form real servers write prints as Python's xmlrpc.client reads the same bytes.
TEST(TdrpcProgram, ReplyFormsPrintAsPythonReadsThem) {
  using test::LoopbackServer;
  // Python's xmlrpc.client reading of each document is the expected result. One server holds a
  // script for each document, and the loop starts one tdrpc per document in the same order.
  const std::vector<test::ReplyDocument> documents = test::replyForms();
  const std::vector<nlohmann::json> expected = test::pythonReadings(documents);
  LoopbackServer server(test::replyFormScripts(documents));
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/RPC2";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(documents[i].name + "\n" + documents[i].body);
    test::ChildProcess tdrpc({TDRPC_BINARY, "--json", url, "m"}, {}, true);
    const std::string output = tdrpc.readAll(20000);
    const int status = tdrpc.wait(20000);
    // pictureOfTdrpc turns output and exit status into JSON. Comparing dump() strings makes the
    // comparison exact and readable in the failure message.
    EXPECT_EQ(test::pictureOfTdrpc(output, status).dump(),
              test::expectedReading(documents[i], expected[i]).dump());
  }
}

// Replies that once passed for values, hung the call or failed it: each ends as it should,
// with status 2 and the reason on stderr, or with the value.
TEST(TdrpcProgram, HostileServersEndAsTheyShould) {
  using Script = test::LoopbackServer::Script;
  const std::string value =
      "<?xml version=\"1.0\"?><methodResponse><params><param><value><int>7</int></value>"
      "</param></params></methodResponse>";
  // Builds a 200 reply with the given extra header lines and a Content-Length that matches the
  // value document, which holds 7.
  const auto ok = [&](const std::string& headers) {
    return "HTTP/1.0 200 OK\r\n" + headers + "Content-Length: " + std::to_string(value.size()) +
           "\r\n\r\n" + value;
  };
  struct Case {
    const char* name;
    Script script;
    std::vector<std::string> options;
    int status;
    std::string output;  // what the output starts with
  };
  const Case cases[] = {
      // Status 3: the server read the call and may have run it.
      {"closed without a reply",
       Script(),
       {},
       3,
       "tdrpc: The request to http://127.0.0.1:PORT/RPC2 was sent, but no complete reply came "
       "back (Connection Closed Gracefully): the server may or may not have run the call.\n"
       "tdrpc: hint: find out on the server whether the call took effect before you repeat it\n"},
      {"head cut inside a line",
       Script().send("HTTP/1.0 200 OK\r\nContent-Ty"),
       {},
       3,
       "tdrpc: The request to http://127.0.0.1:PORT/RPC2 was sent, but no complete reply came "
       "back (Connection Closed Gracefully): "},
      {"endless error body",
       Script().send("HTTP/1.0 500 Oops\r\n\r\n").sendForever(std::string(4096, 'e')),
       {},
       2,
       "tdrpc: HTTP/1.0 500 Oops\n"},
      {"trickling reply",
       Script().send("HTTP/1.0 200 OK\r\n\r\n").sendForever(" ", 100),
       {"--max-time", "0.5"},
       3,
       "tdrpc: The request to http://127.0.0.1:PORT/RPC2 was sent, but no complete reply came "
       "back (The call to 127.0.0.1:PORT took longer than 0.5 seconds): "},
      {"cookie for ever",
       Script().send(ok("Set-Cookie: a=b; Max-Age=99999999999999\r\n")),
       {},
       0,
       "7\n"},
      {"Content-Range on a 200", Script().send(ok("Content-Range: bytes 0-x/y\r\n")), {}, 0, "7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c is const, so the script is copied before expect() adds the step that waits for the whole
    // call ahead of the case's own replies.
    Script script = c.script;
    test::LoopbackServer server(script.expect("</methodCall>"));
    const std::string port = std::to_string(server.port());
    std::vector<std::string> argv{TDRPC_BINARY};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"http://127.0.0.1:" + port + "/RPC2", "m"});
    test::ChildProcess tdrpc(argv, {}, true);
    const std::string output = tdrpc.readAll(30000);
    EXPECT_EQ(tdrpc.wait(30000), c.status) << output;
    std::string expected = c.output;
    // PORT in the expected text stands for the server's real port. The search restarts at the
    // replacement, which holds only digits and cannot contain PORT again.
    for (std::size_t at = expected.find("PORT"); at != std::string::npos;
         at = expected.find("PORT", at)) {
      expected.replace(at, 4, port);
    }
    // Only the start of the output is compared, so cases can leave the variable tail of a message
    // unchecked.
    EXPECT_EQ(output.substr(0, expected.size()), expected) << output;
  }
}

// Memory running out is a failure like any other: a message and status 2, not an abort.
// The sanitizers end the process themselves when an allocation fails, so only a build
// without them can show it.
// AddressSanitizer aborts on a failed allocation before any handler runs, so this needs the
// optimised tdrpc that the test script builds.
TEST(TdrpcUnderMemoryLimit, RunningOutOfMemoryIsStatusTwo) {
  const char* optimised = std::getenv("TD_OPTIMISED_TDRPC");
  if (optimised == nullptr) {
    GTEST_SKIP() << "needs an optimised tdrpc in TD_OPTIMISED_TDRPC (scripts/run-tests.sh)";
  }
  using Script = test::LoopbackServer::Script;
  // 48 << 20 is 50331648 bytes of 'a', which is 48 MiB in one string value.
  const std::string body = "<?xml version=\"1.0\"?><methodResponse><params><param><value>" +
                           std::string(48 << 20, 'a') +
                           "</value></param></params></methodResponse>";
  test::LoopbackServer server(Script()
                                  .expect("</methodCall>")
                                  .send("HTTP/1.0 200 OK\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body));
  // The reply is read and parsed without copies: 160 MiB would hold it, 96 MiB does not.
  test::ChildProcess tdrpc({"prlimit", "--as=" + std::to_string(96 << 20), optimised,
                            "http://127.0.0.1:" + std::to_string(server.port()) + "/RPC2", "m"},
                           {}, true);
  const std::string output = tdrpc.readAll(60000);
  EXPECT_EQ(tdrpc.wait(60000), 2) << output;
  // Status 2 and a message starting "tdrpc: out of memory: " show that the failure was handled and
  // did not abort the process.
  EXPECT_EQ(output.rfind("tdrpc: out of memory: ", 0), 0u) << output.substr(0, 500);
}

// Over https the server is checked against --cacert, or the system's store; --insecure skips,
// and not together with --cacert. A --cacert file that cannot serve is named in the hint.
TEST(TdrpcProgram, HttpsVerifiesTheServer) {
  // The key service serves TLS with the shared test certificate and key.
  const test::TestCertificates& certs = test::sharedCertificates();
  test::ReadyServer service({"python3", test::sourcePath("tools/keyservice/keyservice.py"),
                             "--certfile", certs.serverCert(), "--keyfile", certs.serverKey()});
  const std::string url =
      "https://127.0.0.1:" + std::to_string(service.port()) + "/tdkeys/xmlserver.php";
  struct Case {
    std::vector<std::string> options;
    int status;
    const char* output;
  };
  // With no options the check falls to the system's store, which does not hold the test CA, so the
  // connection fails. A self-signed certificate given as the CA fails as well. The missing file
  // and the --cacert/--insecure clash are refused before any call is made.
  const Case cases[] = {
      {{"--cacert", certs.caFile()}, 0, "keyno: 1"},
      {{}, 2, "tdrpc: Error connecting with SSL.\n"},
      {{"--insecure"}, 0, "keyno: 1"},
      {{"--cacert", certs.selfSignedCert()}, 2, "tdrpc: Error connecting with SSL.\n"},
      {{"--cacert", "/nonexistent/ca.pem"},
       2,
       "tdrpc: Could not load root certificate.\ntdrpc: hint: the file \"/nonexistent/ca.pem\" "
       "given to --cacert"},
      {{"--cacert", certs.caFile(), "--insecure"},
       2,
       "tdrpc: --cacert and --insecure exclude each other\nRun tdrpc --help for the usage.\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{TDRPC_BINARY, "--user", "T4n5Wuabi05wZyj0"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    // The URL is inserted just before the method name, so each case's options come before the URL
    // on the command line.
    for (const char* rest : {"td.getDongleRecord", "s/m37kd&8q2wz-4<t9bx", "i/1"}) {
      if (std::string(rest) == "td.getDongleRecord") argv.push_back(url);
      argv.push_back(rest);
    }
    test::ChildProcess tdrpc(argv, {"TDRPC_PASSWORD=mxQ48K-7+2h$p91C3&"}, true);
    const std::string output = tdrpc.readAll(20000);
    EXPECT_EQ(tdrpc.wait(20000), c.status) << output;
    // rfind(c.output, 0) == 0 checks only that the output starts with the expected text.
    EXPECT_EQ(output.rfind(c.output, 0), 0u) << output;
  }
}

}  // namespace
}  // namespace td::tdrpc
