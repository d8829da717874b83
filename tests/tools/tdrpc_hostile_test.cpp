// The real tdrpc against hostile replies from a scripted server, as a user meets them: under
// a 1 GiB address-space limit every reply below the 64 MiB cap ends in a value, a fault or a
// clean failure, never in an abort. The sanitizers reserve terabytes of address space, so
// this runs an optimised tdrpc without them: scripts/run-tests.sh builds one and runs this
// test with TD_OPTIMISED_TDRPC naming it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/hostile_replies.h"
#include "support/loopback_server.h"

namespace td::tdrpc {
namespace {

using test::HostileShape;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr const char* kOneGiB = "--as=1073741824";
constexpr const char* kUnusable = "Fault 601: Invalid payload received from xml-rpc server\n";
constexpr const char* kTooManyValues =
    "tdrpc: The xml-rpc reply holds more values than fit in 512 MiB of memory\n";

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error
};

Outcome callUnderOneGiB(const std::string& tdrpc, const std::string& body, bool json) {
  test::LoopbackServer server(
      test::LoopbackServer::Script()
          .expect("</methodCall>")
          .send("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body));
  std::vector<std::string> argv{"prlimit", kOneGiB, tdrpc};
  if (json) argv.push_back("--json");
  argv.push_back("http://127.0.0.1:" + std::to_string(server.port()) + "/RPC2");
  argv.push_back("m");
  test::ChildProcess process(argv, {}, true);
  Outcome run;
  run.output = process.readAll(120000);
  run.status = process.wait(30000);
  return run;
}

TEST(TdrpcUnderMemoryLimit, HostileRepliesOfAnyShape) {
  const char* tdrpc = std::getenv("TD_OPTIMISED_TDRPC");
  if (tdrpc == nullptr) {
    GTEST_SKIP() << "needs an optimised tdrpc in TD_OPTIMISED_TDRPC (scripts/run-tests.sh)";
  }
  struct Case {
    HostileShape shape;
    std::size_t bytes;
    bool json;
    int status;
    std::string outputStart;  // the output ends with a line end in every case
  };
  const Case cases[] = {
      // 4 MB of empty arrays under 999 levels once aborted; the text stops indenting deeper.
      {HostileShape::DeepTimesWide, 4 * kMiB, false, 0, "-\n  -\n    -\n"},
      {HostileShape::DeepTimesWide, 63 * kMiB, true, 0, "[[[[[[[[[["},
      {HostileShape::DeepChains, 63 * kMiB, true, 0, "[[[[[[[[[["},
      // 63 MB of "<value>" once took 1 GB; never closed, it is a cut reply.
      {HostileShape::OpenRun, 63 * kMiB, false, 1, kUnusable},
      {HostileShape::References, 63 * kMiB, false, 0, "&<>\"'\xC3\xA9\xE2\x82\xAC&<>"},
      {HostileShape::QuotesInCdata, 63 * kMiB, true, 0, "\"\\\"\\\"\\\""},
      {HostileShape::WideStruct, 63 * kMiB, false, 0, "m0: 0\nm1: 1\n"},
      {HostileShape::NamesWithoutValues, 63 * kMiB, true, 0, "{}\n"},
      {HostileShape::TinyValues, 63 * kMiB, false, 2, kTooManyValues},
  };
  for (const Case& c : cases) {
    const std::string name = test::hostileShapes()[static_cast<std::size_t>(c.shape)].name;
    SCOPED_TRACE(name + ", " + std::to_string(c.bytes / kMiB) + " MiB");
    const Outcome run = callUnderOneGiB(tdrpc, test::hostileReply(c.shape, c.bytes), c.json);
    EXPECT_EQ(run.status, c.status) << run.output.substr(0, 500);
    EXPECT_EQ(run.output.rfind(c.outputStart, 0), 0u) << run.output.substr(0, 500);
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), '\n');
  }
  // A reply cut inside its value is no value.
  const Outcome cut = callUnderOneGiB(
      tdrpc, "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>HELLO", false);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.output, kUnusable);
}

}  // namespace
}  // namespace td::tdrpc
