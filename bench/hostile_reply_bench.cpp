// The response parser on replies in the shapes a hostile server may send, at 1, 4 and
// 16 MiB: its time and its peak heap must grow with the reply's size alone. Counters:
// peak_MiB is the most heap the parse held at once (beyond the reply itself), heap_per_byte
// that peak per byte of reply.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/exception.h"
#include "support/heap_meter.h"
#include "support/hostile_replies.h"
#include "xmlrpc/rpc_client_parser.h"

namespace {

using td::test::HostileShape;

void parse(const std::string& reply) {
  td::TRpcClientParser parser;
  try {
    parser.Parse(reply);
  } catch (const td::Exception&) {
  }
}

void HostileReply(benchmark::State& state, HostileShape shape) {
  const std::string reply =
      td::test::hostileReply(shape, static_cast<std::size_t>(state.range(0)) << 20);
  td::test::HeapMeter meter;
  meter.start();
  parse(reply);
  const td::test::HeapUse heap = meter.stop();
  for (auto _ : state) parse(reply);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
  state.SetComplexityN(static_cast<std::int64_t>(reply.size()));
  state.counters["peak_MiB"] = static_cast<double>(heap.peakBytes) / (1 << 20);
  state.counters["heap_per_byte"] =
      static_cast<double>(heap.peakBytes) / static_cast<double>(reply.size());
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& info : td::test::hostileShapes()) {
    benchmark::RegisterBenchmark((std::string("Parse/") + info.name).c_str(), HostileReply,
                                 info.shape)
        ->RangeMultiplier(4)
        ->Range(1, 16)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
