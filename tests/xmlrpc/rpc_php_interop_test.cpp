// The client against PHP's xmlrpc extension (tests/support/php_server.php behind PHP's
// built-in web server), which writes an empty string as <string/> and an empty base64 as a
// line break, in its default output (iso-8859-1 with character references) and in UTF-8.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "net/tcp_client.h"
#include "platform/exception.h"
#include "support/child_process.h"
#include "support/held_port.h"
#include "support/reply_forms.h"
#include "support/tls_peer.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_client.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

class PhpPeer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string modules;
    ASSERT_EQ(test::runProgram({"php", "-m"}, 20000, &modules), 0)
        << "php is missing; scripts/install-deps.sh installs php-cli and php8.2-xmlrpc";
    ASSERT_NE(modules.find("xmlrpc"), std::string::npos)
        << "PHP's xmlrpc extension is missing; scripts/install-deps.sh installs php8.2-xmlrpc";
    port_ = test::HeldPort(0, false).port();
    server_ = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"php", "-S", "127.0.0.1:" + std::to_string(port_),
                                 test::sourcePath("tests/support/php_server.php")},
        std::vector<std::string>{}, true);
    for (int attempt = 0; attempt < 200; ++attempt) {  // up to 10 s
      TIdTCPClient probe;
      probe.SetHost("127.0.0.1");
      probe.SetPort(port_);
      try {
        probe.Connect(1000);
        probe.Disconnect();
        return;
      } catch (const EIdException&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    FAIL() << "PHP's web server did not start: " << server_->readAll(100);
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    client_.setHostName("127.0.0.1");
    client_.setHostPort(port_);
    client_.setReadTimeout(20000);
  }

  static int port_;
  static std::unique_ptr<test::ChildProcess> server_;
  TRPCClient client_;
};

int PhpPeer::port_ = 0;
std::unique_ptr<test::ChildProcess> PhpPeer::server_;

// The record as the server holds it; only UTF-8 output can carry the euro sign.
std::string expectedRecord(const std::string& currency) {
  return R"(["struct",[["keyno",["int",65535]],["caption",["string",""]],)"
         R"(["owner",["string","Caf\u00e9 M\u00fcller"]],["currency",["string",")" +
         currency +
         R"("]],["features",["array",[["string",""],["string","Caf\u00e9 layouts"],)"
         R"(["string",""],["string","last"]]]],["licence",["base64",""]],)"
         R"(["blob",["base64","686900ff"]],["issued",["dateTime","20240131T08:05:09"]],)"
         R"(["limits",["struct",[["hard",["int",4]],["note",["string",""]],)"
         R"(["ratio",["double",0.25]],["active",["boolean",true]]]]],["empty",["array",[]]]]])";
}

TEST_F(PhpPeer, RecordsAndFaultsInBothOutputForms) {
  const struct {
    const char* endPoint;
    std::string currency;
  } forms[] = {{"/RPC2", ""}, {"/RPC2?output=utf-8", "\\u20ac"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.endPoint);
    client_.setEndPoint(form.endPoint);
    client_.setMethodName("record");
    ASSERT_FALSE(client_.Execute()) << client_.getErrorMessage();
    EXPECT_EQ(test::pictureOf(*client_.getResult()),
              nlohmann::json::parse(expectedRecord(form.currency)));

    client_.setMethodName("fault");
    ASSERT_TRUE(client_.Execute());
    EXPECT_EQ(client_.getResult()->GetErrorCode(), 4);
    EXPECT_EQ(client_.getErrorMessage(), "Key 4 withdrawn \xE9");
  }
}

// What the client writes, PHP reads and writes back: empty values among the others.
TEST_F(PhpPeer, EmptyValuesTravelBothWays) {
  client_.setEndPoint("/RPC2?output=utf-8");
  auto list = std::make_shared<TRpcArray>();
  list->AddItem("");
  list->AddItem("caf\xE9 \x80");
  list->AddItemBase64Raw("");
  list->AddItem(RpcArrayPtr(std::make_shared<TRpcArray>()));
  list->AddItem("");
  auto value = std::make_shared<TRpcStruct>();
  value->AddItem("empty", "");
  value->AddItem("list", RpcArrayPtr(list));
  value->AddItem("after", 7);
  client_.addParam(RpcStructPtr(value));
  client_.setMethodName("echo");
  ASSERT_FALSE(client_.Execute()) << client_.getErrorMessage();
  EXPECT_EQ(test::pictureOf(*client_.getResult()),
            nlohmann::json::parse(
                R"(["struct",[["empty",["string",""]],["list",["array",[["string",""],)"
                R"(["string","caf\u00e9 \u20ac"],["base64",""],["array",[]],["string",""]]]],)"
                R"(["after",["int",7]]]])"));
}

}  // namespace
}  // namespace td
