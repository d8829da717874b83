// Every reply form real servers write, read by the parser and by the client over HTTP, and
// compared value by value with what Python's xmlrpc.client reads from the same bytes.
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "support/loopback_server.h"
#include "support/reply_forms.h"
#include "xmlrpc/rpc_client.h"
#include "xmlrpc/rpc_client_parser.h"

namespace td {
namespace {

using test::LoopbackServer;

TEST(ReplyForms, ReadAsPythonReadsThem) {
  const std::vector<test::ReplyDocument> documents = test::replyForms();
  const std::vector<nlohmann::json> expected = test::pythonReadings(documents);

  LoopbackServer server(test::replyFormScripts(documents));
  TRPCClient client;
  client.setHostName("127.0.0.1");
  client.setHostPort(server.port());
  client.setEndPoint("/RPC2");
  client.setReadTimeout(10000);

  TRpcClientParser parser;  // one parser for all, as a caller reuses it
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(documents[i].name + "\n" + documents[i].body);
    const nlohmann::json want = test::expectedReading(documents[i], expected[i]);
    nlohmann::json parsed;
    try {
      parser.Parse(documents[i].body);
      parsed = test::pictureOf(*parser.RpcResult());
    } catch (const Exception& error) {
      parsed = nlohmann::json::array({"raised", error.what()});
    }
    EXPECT_EQ(parsed.dump(), want.dump());

    client.setMethodName("m");
    nlohmann::json called;
    try {
      client.Execute();
      called = test::pictureOf(*client.getResult());
    } catch (const Exception& error) {
      called = nlohmann::json::array({"raised", error.what()});
    }
    EXPECT_EQ(called.dump(), want.dump());
  }
}

}  // namespace
}  // namespace td
