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

// Test fixture that shares one PHP server across the suite; SetUpTestSuite first checks that php
// runs and lists the xmlrpc module, so a missing tool fails with an install hint rather than a
// server error.
class PhpPeer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string modules;
    ASSERT_EQ(test::runProgram({"php", "-m"}, 20000, &modules), 0)
        << "php is missing; scripts/install-deps.sh installs php-cli and php8.2-xmlrpc";
    ASSERT_NE(modules.find("xmlrpc"), std::string::npos)
        << "PHP's xmlrpc extension is missing; scripts/install-deps.sh installs php8.2-xmlrpc";
    server_ = std::make_unique<test::PhpServer>(test::sourcePath("tests/support/php_server.php"));
  }
  // Resetting the pointer stops the server after the suite's last test.
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    client_.setHostName("127.0.0.1");
    client_.setHostPort(server_->port());
    client_.setReadTimeout(20000);
  }

  static std::unique_ptr<test::PhpServer> server_;
  TRPCClient client_;
};

// The static member is null until SetUpTestSuite starts the server.
std::unique_ptr<test::PhpServer> PhpPeer::server_;

// The record as the server holds it; only UTF-8 output can carry the euro sign.
std::string expectedRecord(const std::string& currency) {
  // The JSON picture gives each value as a type name with its value and struct members as ordered
  // name-value pairs; the currency text is spliced in so that one record serves both output forms.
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
    // Execute returns true for a fault reply; the code and message come from the fault struct, and
    // the message is compared as UTF-8 in both forms.
    ASSERT_TRUE(client_.Execute());
    EXPECT_EQ(client_.getResult()->GetErrorCode(), 4);
    EXPECT_EQ(client_.getErrorMessage(), "Key 4 withdrawn \xC3\xA9");
  }
}

// What the client writes, PHP reads and writes back: empty values among the others.
TEST_F(PhpPeer, EmptyValuesTravelBothWays) {
  client_.setEndPoint("/RPC2?output=utf-8");
  auto list = std::make_shared<TRpcArray>();
  list->AddItem("");
  list->AddItem("caf\xC3\xA9 \xE2\x82\xAC");
  // An empty raw base64 and an empty nested array sit between strings, so no empty form may
  // swallow the value that follows it.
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
  // The struct keeps its member order and the array its item order, and each empty string comes
  // back as a string rather than as another type.
  EXPECT_EQ(test::pictureOf(*client_.getResult()),
            nlohmann::json::parse(
                R"(["struct",[["empty",["string",""]],["list",["array",[["string",""],)"
                R"(["string","caf\u00e9 \u20ac"],["base64",""],["array",[]],["string",""]]]],)"
                R"(["after",["int",7]]]])"));
}

}  // namespace
}  // namespace td
