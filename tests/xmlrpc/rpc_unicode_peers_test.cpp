// Text in many scripts sent to XML-RPC servers of other makes and echoed back: Python's
// xmlrpc.server, PHP's xmlrpc extension, npm's xmlrpc package under Node.js and Perl's
// RPC::XML. Each must come back byte for byte, as a string and as a member name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "support/child_process.h"
#include "support/tls_peer.h"
#include "xmlrpc/rpc_client.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

struct Sample {
  const char* script;
  const char* text;
};

const Sample kSamples[] = {
    {"Latin with diacritics", "Zażółć gęślą jaźń; Příliš žluťoučký kůň; Ærøskøbing"},
    {"Greek", "Σοφία και ελευθερία"},
    {"Cyrillic", "Съешь же ещё этих мягких булок"},
    {"Arabic", "مرحبا بالعالم 2024"},
    {"Hebrew", "שלום עולם"},
    {"CJK", "日本語のテキスト 中文 한국어"},
    {"emoji", "😀🎉👍🏽"},
    {"combining sequences", "e\u0301 a\u0308 n\u0303 Z\u0335"},
    {"one of each UTF-8 length", "A \u00e9 \u20ac \U0001D11E"},
    {"markup", "<tag> & \"quotes\" 'apostrophe'"},
};

struct Echo {
  std::string value;
  std::string name;
  std::string memberValue;
};

// What the server's "echo" gave back for the text sent as a string and as a struct whose one
// member is named by the text and holds it.
Echo echo(TRPCClient& client, const std::string& text) {
  Echo back;
  client.addParam(text);
  client.setMethodName("echo");
  EXPECT_FALSE(client.Execute()) << client.getErrorMessage();
  if (client.getResult()->IsString()) back.value = client.getResult()->GetAsString();
  auto member = std::make_shared<TRpcStruct>();
  member->AddItem(text, text);
  client.addParam(RpcStructPtr(member));
  client.setMethodName("echo");
  EXPECT_FALSE(client.Execute()) << client.getErrorMessage();
  if (client.getResult()->IsStruct()) {
    const RpcStructPtr echoed = client.getResult()->GetAsStruct();
    EXPECT_EQ(echoed->Count(), 1);
    if (echoed->Count() == 1) {
      back.name = echoed->GetKeyList()[0];
      back.memberValue = echoed->GetItems(0)->GetAsString();
    }
  }
  return back;
}

void pointAt(TRPCClient& client, int port, const std::string& endPoint) {
  client.setHostName("127.0.0.1");
  client.setHostPort(port);
  client.setEndPoint(endPoint);
  client.setReadTimeout(20000);
}

void expectEveryTextEchoed(int port, const std::string& endPoint) {
  TRPCClient client;
  pointAt(client, port, endPoint);
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.script);
    const Echo back = echo(client, sample.text);
    EXPECT_EQ(back.value, sample.text);
    EXPECT_EQ(back.name, sample.text);
    EXPECT_EQ(back.memberValue, sample.text);
  }
}

TEST(UnicodeEchoes, PythonServer) {
  test::ReadyServer server({"python3", test::sourcePath("tests/support/echo_server.py")});
  expectEveryTextEchoed(server.port(), "/RPC2");
}

TEST(UnicodeEchoes, PhpServerInUtf8Mode) {
  const test::PhpServer server(test::sourcePath("tests/support/php_server.php"));
  expectEveryTextEchoed(server.port(), "/RPC2?output=utf-8");
}

// In its default mode PHP reads the request's UTF-8 as ISO-8859-1 and answers in that code
// page with references, some to characters XML has not: the client reads what Python's client
// reads from the same server, and U+FFFD where Python's client gives up.
TEST(UnicodeEchoes, PhpServerInItsDefaultModeReadsAsPythonReads) {
  const test::PhpServer server(test::sourcePath("tests/support/php_server.php"));
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/RPC2";
  nlohmann::json texts = nlohmann::json::array();
  for (const Sample& sample : kSamples) texts.push_back(sample.text);
  const auto file = std::filesystem::temp_directory_path() /
                    ("td_unicode_samples_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << texts.dump();
  test::ChildProcess python(
      {"python3", test::sourcePath("tests/support/python_echo_client.py"), url, file.string()});
  const std::string output = python.readAll(60000);
  ASSERT_EQ(python.wait(10000), 0) << output;
  std::filesystem::remove(file);
  const nlohmann::json readings = nlohmann::json::parse(output);
  ASSERT_EQ(readings.size(), std::size(kSamples));

  TRPCClient client;
  pointAt(client, server.port(), "/RPC2");
  for (std::size_t i = 0; i < std::size(kSamples); ++i) {
    SCOPED_TRACE(kSamples[i].script);
    const Echo back = echo(client, kSamples[i].text);
    if (readings[i].is_null()) {
      EXPECT_NE(back.value.find("\xEF\xBF\xBD"), std::string::npos) << back.value;
      continue;
    }
    EXPECT_EQ(back.value, readings[i][0].get<std::string>());
    EXPECT_EQ(back.name, readings[i][1].get<std::string>());
    EXPECT_EQ(back.memberValue, readings[i][2].get<std::string>());
  }
}

// The package comes from npm's registry into the build folder, once.
TEST(UnicodeEchoes, NodeServer) {
  const std::string prefix = std::string(TD_BINARY_DIR) + "/npm";
  const std::string modules = prefix + "/node_modules";
  if (!std::filesystem::exists(modules + "/xmlrpc/package.json")) {
    std::string output;
    ASSERT_EQ(test::runProgram(
                  {"npm", "install", "--no-audit", "--no-fund", "--prefix", prefix, "xmlrpc@1.3.2"},
                  180000, &output),
              0)
        << "npm could not install the xmlrpc package (scripts/install-deps.sh installs nodejs "
           "and npm):\n"
        << output;
  }
  test::ReadyServer server(
      {"node", test::sourcePath("tests/support/node_echo_server.js"), modules});
  expectEveryTextEchoed(server.port(), "/RPC2");
}

// RPC::XML declares its reply US-ASCII and writes the UTF-8 bytes it read: the client reads
// the mislabelled reply as it was meant.
TEST(UnicodeEchoes, PerlServer) {
  test::ReadyServer server({"perl", test::sourcePath("tests/support/perl_echo_server.pl")});
  expectEveryTextEchoed(server.port(), "/RPC2");
}

}  // namespace
}  // namespace td
