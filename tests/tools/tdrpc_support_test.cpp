// What support staff lean on: --version, --verbose traces, --connect-timeout, --max-time and
// the hints after a failure.
#include <gtest/gtest.h>

#include <sstream>

#include "codec/base64.h"
#include "platform/stream.h"
#include "support/child_process.h"
#include "support/loopback_server.h"
#include "tdrpc/tdrpc_arguments.h"
#include "tdrpc/tdrpc_trace.h"
#include "tdrpc_run.h"

namespace td::tdrpc {
namespace {

// The tests search the output for this password and for its Basic encoding to prove that neither
// is ever printed.
constexpr const char* kUser = "T4k8Pwmre27gNbz6";
constexpr const char* kPassword = "mxQ48K-7+2h$p91C3&";

// Fractions below a millisecond round up, so "0.0001" gives 1 and "1.0005" gives 1001, and a
// positive value never becomes 0. 86400 seconds is the largest value accepted.
TEST(TdrpcArguments, SecondsBecomeWholeMilliseconds) {
  const struct {
    const char* text;
    int milliseconds;
  } accepted[] = {{"10", 10000},    {"2.5", 2500},   {".25", 250},       {"0.0001", 1},
                  {"1.0005", 1001}, {"3.000", 3000}, {"86400", 86400000}};
  for (const auto& item : accepted) {
    SCOPED_TRACE(item.text);
    EXPECT_EQ(parseSeconds(item.text, "--max-time"), item.milliseconds);
  }
  // Zero, signs, exponents, blanks, commas, empty text and anything above 86400 are refused. The
  // first words of the message name the option passed in.
  for (const char* text : {"0", "0.000", "", ".", "-1", "+1", "1e3", " 1", "1,5", "1.2.3",
                           "86400.001", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    try {
      parseSeconds(text, "--connect-timeout");
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("--connect-timeout wants seconds", 0), 0u);
    }
  }
}

// A header name split across two Send calls must still be recognised. The trace has to hold an
// incomplete line until its end arrives.
TEST(TdrpcVerbose, MasksCredentialsAlsoWhenLinesArriveInPieces) {
  std::ostringstream out;
  ExchangeTrace trace(out);
  for (const char* piece :
       {"CONNECT h:443 HTTP/1.0\r\nProxy-Authoriz",
        "ation: Basic dTpw\r\n\r\nPOST / HTTP/1.0\r\nauthorization:Basic eDp5\r\n",
        "Authorization: Digest username=\"u\"\r\nAccept: */*\r\n\r\n<x/>"}) {
    StringStream bytes(piece);
    // Send only writes to the trace. The test checks that the stream's bytes are left untouched.
    trace.Send(bytes);
    EXPECT_EQ(bytes.dataString(), piece) << "the bytes sent stay as they were";
  }
  StringStream reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n<y/>");
  trace.Receive(reply);
  // The reply's last line "<y/>" has no line break, and flush is called before checking so that it
  // appears in the trace.
  trace.flush();
  // Sent lines get "> " and received lines "< ", and CR LF becomes LF. Header names match in any
  // case, and "authorization:Basic" comes out with a space added. Everything after the scheme is
  // masked, Digest parameters included.
  EXPECT_EQ(out.str(),
            "> CONNECT h:443 HTTP/1.0\n> Proxy-Authorization: Basic ****\n> \n"
            "> POST / HTTP/1.0\n> authorization: Basic ****\n> Authorization: Digest ****\n"
            "> Accept: */*\n> \n> <x/>\n"
            "< HTTP/1.0 200 OK\n< Content-Length: 4\n< \n< <y/>\n");
}

TEST(TdrpcProgram, VersionAndVerboseAgainstTheKeyService) {
  const Outcome version = runTdrpc({"--version"});
  // TD_VERSION comes from the build, so this checks the exact banner and nothing more.
  EXPECT_EQ(version.output, std::string("tdrpc ") + TD_VERSION + "\n");
  EXPECT_EQ(version.status, 0);

  // ReadyServer runs the Python key service, and its port() is where the service listens.
  test::ReadyServer service({"python3", test::sourcePath("tools/keyservice/keyservice.py")});
  const std::string url =
      "http://127.0.0.1:" + std::to_string(service.port()) + "/tdkeys/xmlserver.php";
  // The password reaches tdrpc only through TDRPC_PASSWORD, so the only place it could leak is the
  // trace.
  const Outcome run = runTdrpc(
      {"--verbose", "--user", kUser, url, "td.getDongleRecord", "s/m37kd&8q2wz-4<t9bx", "i/1"},
      {std::string("TDRPC_PASSWORD=") + kPassword});
  EXPECT_EQ(run.status, 0) << run.output;
  // The lines span the masked request head, a request parameter, the reply head and body, and the
  // printed result.
  for (const char* line : {"> POST /tdkeys/xmlserver.php HTTP/1.0\n",
                           "> Authorization: Basic ****\n", "> <value><int>1</int></value>\n",
                           "< HTTP/1.1 200 OK\n", "< <?xml version='1.0'?>\n", "keyno: 1\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\nin\n" << run.output;
  }
  // The Basic token is the base64 of user:password. Neither it nor the plain password may appear
  // anywhere in stdout or stderr.
  const std::string credentials = MimeEncodeStringNoCRLF(std::string(kUser) + ":" + kPassword);
  EXPECT_EQ(run.output.find(credentials), std::string::npos);
  EXPECT_EQ(run.output.find(kPassword), std::string::npos);
}

// Each failure names what to try next: the options for credentials, the address tried, the
// path of the URL.
TEST(TdrpcProgram, FailuresHintAtWhatToTryNext) {
  using Script = test::LoopbackServer::Script;
  // The reply script waits for the end of the XML-RPC body and only then answers with the given
  // status and an empty body.
  const auto reply = [](const char* status) {
    return Script()
        .expect("</methodCall>")
        .send(std::string("HTTP/1.0 ") + status + "\r\nContent-Length: 0\r\n\r\n");
  };
  test::LoopbackServer unauthorised(reply("401 Unauthorized"));
  // Both servers send the same 401. The cases differ only in whether credentials were given, which
  // decides whether the hint says they were refused.
  test::LoopbackServer wrongPassword(reply("401 Unauthorized"));
  test::LoopbackServer missing(reply("404 Not Found"));
  // A proxy sees the request head first, so it answers once the blank line ends the head rather
  // than waiting for the body.
  test::LoopbackServer proxy(Script()
                                 .expect("\r\n\r\n")
                                 .send("HTTP/1.0 407 Proxy Authentication Required\r\n"
                                       "Content-Length: 0\r\n\r\n"));
  test::LoopbackServer ntlmProxy(
      Script()
          .expect("\r\n\r\n")
          .send("HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n"
                "Proxy-Authenticate: Negotiate\r\nContent-Length: 0\r\n\r\n"));
  // Sends the reply head and the start of the document, then keeps sending blanks. The reply never
  // completes, and --max-time has to end the run.
  test::LoopbackServer trickling(
      Script().expect("</methodCall>").send("HTTP/1.0 200 OK\r\n\r\n<?xml").sendForever(" ", 100));
  // No connections are accepted on this port, so connecting to it is refused, which is what the
  // "refused" hint expects.
  const test::HeldPort closed(0, false);
  const test::UnansweredPort unanswered;
  const auto url = [](int port, const char* path = "/RPC2") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  };
  const std::string closedAddress = "127.0.0.1:" + std::to_string(closed.port());
  const std::string unansweredAddress = "127.0.0.1:" + std::to_string(unanswered.port());

  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> hints;
    // Status 2 is the default. Only the trickling case, where the request had already gone out,
    // expects 3.
    int status = 2;
  } cases[] = {
      {{url(unauthorised.port()), "m"}, {"401", "--user", "TDRPC_PASSWORD"}},
      {{"--user", "u", "--password", "p", url(wrongPassword.port()), "m"},
       {"refused", "--user", "--password", "TDRPC_PASSWORD"}},
      {{url(missing.port(), "/tdkeys/xmlserver.ph"), "m"},
       {"404", "\"/tdkeys/xmlserver.ph\"", "check the path of the URL"}},
      {{"--proxy", "127.0.0.1:" + std::to_string(proxy.port()), url(closed.port()), "m"},
       {"407", "--proxy-user", "TDRPC_PROXY_PASSWORD"}},
      {{"--proxy", "127.0.0.1:" + std::to_string(ntlmProxy.port()), url(closed.port()), "m"},
       {"407", "the proxy asks for NTLM or Negotiate, which this program does not speak"}},
      {{url(closed.port()), "m"}, {"refused", closedAddress, "hint"}},
      {{"--connect-timeout", "0.3", url(unanswered.port()), "m"},
       {"Connect timed out.", unansweredAddress, "--connect-timeout"}},
      // The request had gone out: the call may have run.
      {{"--max-time", "1", url(trickling.port()), "m"},
       {"(The call to 127.0.0.1:" + std::to_string(trickling.port()) +
            " took longer than 1 second)",
        "--max-time", "find out on the server whether the call took effect"},
       3},
  };
  for (const auto& item : cases) {
    // The URL is always second to last, ahead of the method "m", so it labels each case.
    SCOPED_TRACE(item.arguments[item.arguments.size() - 2]);
    const Outcome run = runTdrpc(item.arguments);
    EXPECT_EQ(run.status, item.status);
    for (const std::string& hint : item.hints) {
      EXPECT_NE(run.output.find(hint), std::string::npos) << hint << "\nin\n" << run.output;
    }
  }
  EXPECT_TRUE(unanswered.pending()) << "the backlog did not fill; the timeout case proved little";
}

// An IPv6 address is named as it is written in a URL, in brackets.
TEST(TdrpcHints, NameAnIPv6AddressInBrackets) {
  if (!test::ipv6LoopbackAvailable()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  // Same as the refused IPv4 port, but on ::1. The hint must show the address as [::1]:port.
  const test::HeldPort closed(0, false, 16, test::Loopback::IPv6);
  const std::string address = "[::1]:" + std::to_string(closed.port());
  const Outcome run = runTdrpc({"http://" + address + "/RPC2", "m"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("nothing accepts connections at " + address), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace td::tdrpc
